-- Tavrin's host check, first half: run by ardour7-lua with HC_DIR (a scratch folder) and
-- HC_PROGRAMME / HC_MIX in the environment. Records a sung take from the check singer, puts it on a
-- mono and a stereo track with Tavrin inserted, chooses a programme and a parameter, exports each
-- track on its own, and saves the session. Prints "key value" lines for host-check.sh to read.
local dir = os.getenv ("HC_DIR")
local programme = os.getenv ("HC_PROGRAMME")
local mix = tonumber (os.getenv ("HC_MIX"))
local rate = 48000

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("2 in, 2 out, Silence")
AudioEngine:set_sample_rate (rate)
assert (AudioEngine:start (false) == 0, "the dummy audio engine does not start")

local s = create_session (dir .. "/session", "hostcheck", rate)
assert (s, "cannot create the session")

local function track (name, inputs)
	return s:new_audio_track (inputs, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front ()
end

-- The singer plays on a track of its own into two takes (mono and stereo) recorded from it.
local singer = track ("singer", 2)
local gen = ARDOUR.LuaAPI.new_luaproc (s, "Tavrin Check Singer")
assert (not gen:isnil (), "the check singer script is not installed")
singer:add_processor_by_index (gen, 0, nil, true)
local takeMono, takeStereo = track ("take-mono", 1), track ("take-stereo", 2)
singer:output ():disconnect_all (nil)
for _, t in ipairs { takeMono, takeStereo } do t:input ():disconnect_all (nil) end
takeMono:input ():audio (0):connect (singer:output ():audio (0):name ())
takeStereo:input ():audio (0):connect (singer:output ():audio (0):name ())
takeStereo:input ():audio (1):connect (singer:output ():audio (1):name ())

for _, t in ipairs { takeMono, takeStereo } do t:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup) end
s:maybe_enable_record (false)
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (8500000)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
s:disable_record (false, false)
for _, t in ipairs { takeMono, takeStereo } do t:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup) end

local function onlyRegion (t)
	local list = t:playlist ():region_list ()
	for r in list:iter () do return r end
	error ("no take was recorded on " .. t:name ())
end

-- The two takes, at one second into the tracks that carry Tavrin.
local at = Temporal.timepos_t (rate)
local results = {}
for _, row in ipairs { { "mono", 1, takeMono }, { "stereo", 2, takeStereo } } do
	local name, inputs, take = row[1], row[2], row[3]
	local t = track (name, inputs)
	local region = ARDOUR.RegionFactory.clone_region (onlyRegion (take), false, false)
	t:playlist ():add_region (region, at, 1, false)
	local proc = ARDOUR.LuaAPI.new_plugin (s, "Tavrin", ARDOUR.PluginType.VST3, "")
	assert (not proc:isnil (), "Ardour does not find Tavrin (was the VST3 scan run?)")
	assert (t:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert Tavrin on " .. name)
	local insert = proc:to_insert ()
	local plugin = insert:plugin (0)
	local preset = plugin:preset_by_label (programme)
	assert (preset and preset.valid, "Tavrin has no programme " .. programme)
	assert (plugin:load_preset (preset), "cannot load " .. programme)
	results[name] = { track = t, insert = insert, plugin = plugin, take = take }
	print (name .. ".pins", insert:input_streams ():n_audio () .. "in-" .. insert:output_streams ():n_audio () .. "out")
end
ARDOUR.LuaAPI.usleep (300000)

-- The parameter edit comes after the programme, as a user would make it.
local mixIndex = -1
local p = results.mono.plugin
for i = 0, p:parameter_count () - 1 do
	if p:parameter_label (i) == "Mix" then mixIndex = i end
end
assert (mixIndex >= 0, "Tavrin shows no Mix parameter")
for _, name in ipairs { "mono", "stereo" } do
	ARDOUR.LuaAPI.set_processor_param (results[name].insert, mixIndex, mix)
end
print ("mix.index", mixIndex)

-- Only the two Tavrin tracks play.
for _, t in ipairs { singer, takeMono, takeStereo } do
	t:mute_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
end
ARDOUR.LuaAPI.usleep (300000)

function export (name, take)
	for _, other in ipairs { "mono", "stereo" } do
		results[other].track:mute_control ():set_value (other == name and 0 or 1, PBD.GroupControlDisposition.NoGroup)
	end
	ARDOUR.LuaAPI.usleep (200000)
	local e = s:simple_export ()
	e:set_folder (dir)
	e:set_name (name .. "-" .. take)
	e:set_range (0, 6 * rate)
	e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") -- WAV at the session rate
	assert (e:check_outputs (), "export outputs are not set up")
	assert (e:run_export (), "the export of " .. name .. " failed")
	print (name .. ".export" .. take, dir .. "/" .. name .. "-" .. take .. ".wav")
end

for _, name in ipairs { "mono", "stereo" } do
	print (name .. ".latency", results[name].insert:signal_latency ())
	print (name .. ".mix", ARDOUR.LuaAPI.get_processor_param (results[name].insert, mixIndex))
	print (name .. ".programme", results[name].plugin:last_preset ().label)
	export (name, "1")
end
for _, name in ipairs { "mono", "stereo" } do
	results[name].track:mute_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
end

s:save_state ("", false, false, false, false, false)
close_session ()
print ("created", "ok")

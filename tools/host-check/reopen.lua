-- Tavrin's host check, second half: reopens the session that create.lua saved (HC_DIR), reads back
-- the programme and the Mix value each Tavrin instance came back with, and exports each track again.
local dir = os.getenv ("HC_DIR")
local rate = 48000

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("2 in, 2 out, Silence")
AudioEngine:set_sample_rate (rate)
assert (AudioEngine:start (false) == 0, "the dummy audio engine does not start")

local s = load_session (dir .. "/session", "hostcheck")
assert (s, "cannot reopen the session")
ARDOUR.LuaAPI.usleep (500000)

local tracks = {}
for _, name in ipairs { "mono", "stereo" } do
	local route = s:route_by_name (name)
	assert (not route:isnil (), "the session lost the track " .. name)
	local insert = route:nth_plugin (0):to_insert ()
	assert (not insert:isnil (), "Tavrin is gone from " .. name)
	local plugin = insert:plugin (0)
	local mixIndex = -1
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == "Mix" then mixIndex = i end
	end
	tracks[name] = { route = route, insert = insert }
	print (name .. ".latency", insert:signal_latency ())
	print (name .. ".mix", ARDOUR.LuaAPI.get_processor_param (insert, mixIndex))
	print (name .. ".programme", plugin:last_preset ().label)
end

for _, name in ipairs { "mono", "stereo" } do
	for _, other in ipairs { "mono", "stereo" } do
		tracks[other].route:mute_control ():set_value (other == name and 0 or 1, PBD.GroupControlDisposition.NoGroup)
	end
	ARDOUR.LuaAPI.usleep (200000)
	local e = s:simple_export ()
	e:set_folder (dir)
	e:set_name (name .. "-2")
	e:set_range (0, 6 * rate)
	e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") -- WAV at the session rate
	assert (e:check_outputs (), "export outputs are not set up")
	assert (e:run_export (), "the export of " .. name .. " failed")
	print (name .. ".export2", dir .. "/" .. name .. "-2.wav")
end
close_session ()
print ("reopened", "ok")

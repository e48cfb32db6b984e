ardour {
	["type"]    = "dsp",
	name        = "Tavrin Check Singer",
	category    = "Utility",
	license     = "MIT",
	author      = "Orlomar",
	description = [[A sung-like phrase for Tavrin's host check, over and over: one second of silence, then a vowel of eight partials on D4, F#4 and A4 (one second each) with a 5 Hz vibrato. The sharp onset after the silence lets the check find where the phrase starts.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000
local phase = 0
local clock = 0
local notes = { 293.66, 369.99, 440.0 }
local a = {} -- one table for every cycle: a fresh one each time would keep Ardour's realtime Lua pool busy

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	for i = 1, n_samples do
		local t = (clock % (4 * rate)) / rate - 1.0
		clock = clock + 1
		local v = 0
		if t >= 0 then
			local f = notes[math.floor (t) + 1] * (1 + 0.01 * math.sin (2 * math.pi * 5 * t))
			phase = phase + f / rate
			phase = phase - math.floor (phase)
			for k = 1, 8 do
				v = v + math.sin (2 * math.pi * k * phase) / k
			end
			v = 0.15 * v
		else
			phase = 0
		end
		a[i] = v
	end
	for c = 1, #outs do
		outs[c]:set_table (a, n_samples)
	end
end

ardour {
	["type"]    = "dsp",
	name        = "Aurelin Check: Held Keys",
	category    = "Utility",
	description = [[Test helper for check_in_ardour.sh: passes MIDI on and, once the check asks for it, presses keys and holds them: shared word 0 set to 1 presses the twelve keys C4..B4, set to 3 the G major keys F#4 B4 D5.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (rate)
	self:shmem ():allocate (1)
	self:shmem ():atomic_set_int (0, 0)
end

function dsp_run (_, _, n_samples)
	local out = 1
	for _, event in pairs (midiin) do
		midiout[out] = { time = event.time, data = event.data }
		out = out + 1
	end
	local asked = self:shmem ():atomic_get_int (0)
	if asked == 1 or asked == 3 then
		local keys = asked == 1 and { 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71 } or { 66, 71, 74 }
		for _, key in ipairs (keys) do
			midiout[out] = { time = 1, data = { 0x90, key, 100 } }
			out = out + 1
		end
		self:shmem ():atomic_set_int (0, asked + 1)
	end
end

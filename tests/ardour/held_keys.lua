ardour {
	["type"]    = "dsp",
	name        = "Aurelin Check: Held Keys",
	category    = "Utility",
	description = [[Test helper for check_in_ardour.sh: passes MIDI on and, once the check asks for it (shared word 0 set to 1), presses the twelve keys C4..B4 and holds them.]]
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
	if self:shmem ():atomic_get_int (0) == 1 then
		for key = 60, 71 do
			midiout[out] = { time = 1, data = { 0x90, key, 100 } }
			out = out + 1
		end
		self:shmem ():atomic_set_int (0, 2)
	end
end

ardour {
	["type"]    = "dsp",
	name        = "Aurelin Check: Output Probe",
	category    = "Utility",
	description = [[Test helper for check_in_ardour.sh: passes MIDI on and logs, in shared memory, each change of the set of sounding pitch classes with the transport position of the cycle in which it happened.]]
}

-- Shared words: [0] number of logged changes, [1] note-ons seen,
-- then from word 2 one (transport sample, pitch-class mask) pair per change.
local MAX_CHANGES = 64
local held = {}
local mask = 0

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_init (rate)
	self:shmem ():allocate (2 + 2 * MAX_CHANGES)
	self:shmem ():clear ()
end

function dsp_run (_, _, n_samples)
	local shm = self:shmem ()
	local note_ons = shm:atomic_get_int (1)
	local out = 1
	for _, event in pairs (midiin) do
		midiout[out] = { time = event.time, data = event.data }
		out = out + 1
		local status, key, velocity = event.data[1] & 0xf0, event.data[2], event.data[3]
		if status == 0x90 and velocity > 0 then
			held[key] = (held[key] or 0) + 1
			note_ons = note_ons + 1
		elseif status == 0x80 or status == 0x90 then
			held[key] = math.max (0, (held[key] or 0) - 1)
		end
	end
	shm:atomic_set_int (1, note_ons)

	local now = 0
	for key, count in pairs (held) do
		if count > 0 then now = now | (1 << (key % 12)) end
	end
	if now ~= mask then
		mask = now
		local changes = shm:atomic_get_int (0)
		if changes < MAX_CHANGES then
			local log = shm:to_int (2):array ()
			log[2 * changes + 1] = Session:transport_sample ()
			log[2 * changes + 2] = now
			shm:atomic_set_int (0, changes + 1)
		end
	end
end

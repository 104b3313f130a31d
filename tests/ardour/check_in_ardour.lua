-- Checks one plug-in in one format inside Ardour (its headless luasession, Dummy backend),
-- through Ardour's own objects. Run by check_in_ardour.sh, which sets up a private HOME,
-- a private /dev/shm and these variables:
--   AURELIN_CHECK_PLUGIN   "Aurelin" or "Aurelin Conductor"
--   AURELIN_CHECK_FORMAT   "VST3" or "LV2"
--   AURELIN_CHECK_BUNDLE   the bundle copy Ardour must load (VST3: checked against its path)
--   AURELIN_CHECK_SESSION  a directory that does not exist yet, for the temporary session
--   AURELIN_CHECK_ACTION   the user's action script, tools/ardour/aurelin_stepped_lanes.lua
--   AURELIN_CHECK_PUBLISH  the aurelin-publish tool (needed for the Conductor; for Aurelin
--                          it enables item (e))
-- Items: (a) the parameter descriptors Ardour builds; (c) the interpolation Ardour gives a
-- new lane (printed only); (b) a Root lane C -> G made stepped by the user's action script,
-- saved, reopened and played with the transport rolling; (d) the Conductor switched off
-- and on republishes; (e) a Root Aurelin sets itself, as Ardour's control reads it (printed
-- only); (f) the Conductor, following what is played at the session's tempo (60 beats per
-- minute), moves the record and its Root from C to D diatonic (B minor, the key that F#, B
-- and D sound like from nothing) half a beat after the keys
-- (after (g): the Conductor switched off, saved and reopened leaves the record alone until
-- it is switched on). Prints PASS / FAIL / NOTE lines and ends with "RESULT <failures>"; exits 1 on
-- failures.

io.stdout:setvbuf ("line")

local PLUGIN = assert (os.getenv ("AURELIN_CHECK_PLUGIN"), "AURELIN_CHECK_PLUGIN not set")
local FORMAT = assert (os.getenv ("AURELIN_CHECK_FORMAT"), "AURELIN_CHECK_FORMAT not set")
local BUNDLE = assert (os.getenv ("AURELIN_CHECK_BUNDLE"), "AURELIN_CHECK_BUNDLE not set")
local SESSION_DIR = assert (os.getenv ("AURELIN_CHECK_SESSION"), "AURELIN_CHECK_SESSION not set")
local ACTION = assert (os.getenv ("AURELIN_CHECK_ACTION"), "AURELIN_CHECK_ACTION not set")
local PUBLISH = os.getenv ("AURELIN_CHECK_PUBLISH")
local SESSION_NAME = "aurelin-check"
local IS_VST3 = FORMAT == "VST3"
local IS_CONDUCTOR = PLUGIN == "Aurelin Conductor"

local failures = 0
local function say (kind, fmt, ...) print ("  " .. kind .. " " .. string.format (fmt, ...)) end
local function check (ok, fmt, ...)
	if not ok then failures = failures + 1 end
	say (ok and "PASS" or "FAIL", fmt, ...)
	return ok
end
local function note (fmt, ...) say ("NOTE", fmt, ...) end
local function finish ()
	print (string.format ("RESULT %d", failures))
	if Session then close_session () end
	os.exit (failures == 0 and 0 or 1)
end
local function abort (fmt, ...)
	check (false, fmt, ...)
	finish ()
end

-- What the plug-ins declare: choices (count, default index) and on/off switches.
local PARAMETERS = {
	["Aurelin"] = {
		{ label = "Source",      choices = 2,  default = 0 },
		{ label = "Correction",  choices = 4,  default = 0 },
		{ label = "Interrupt",   onoff = true, default = 1 },
		{ label = "Root",        choices = 12, default = 0 },
		{ label = "Scale Class", choices = 7,  default = 1 },
		{ label = "Snap",        choices = 3,  default = 0 },
		-- the keys: whole steps from C-1 to G9, as a VST3 step count or an LV2 whole number
		{ label = "Lowest Key",  choices = 128, default = 0 },
		{ label = "Highest Key", choices = 128, default = 127 },
		{ label = "Channel",     choices = 17, default = 0 },
		{ label = "Follow Publisher", onoff = true, default = 1 },
		{ label = "Library Scale", choices = 49, default = 0 },
		{ label = "Tonic",       choices = 12, default = 0 },
	},
	["Aurelin Conductor"] = {
		{ label = "Root",        choices = 12, default = 0 },
		{ label = "Scale Class", choices = 7,  default = 1 },
		{ label = "Chord",       choices = 2,  default = 1 },
		{ label = "Publish",     onoff = true, default = 1 },
		{ label = "Scale Source", choices = 2, default = 0 },
		{ label = "Library Scale", choices = 48, default = 0 },
		{ label = "Tonic",       choices = 12, default = 0 },
	},
}

local NOTE_NAMES = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }
local INTERPOLATION = {}
for _, name in ipairs ({ "Discrete", "Linear", "Curved", "Logarithmic", "Exponential" }) do
	if Evoral.InterpolationStyle[name] then INTERPOLATION[Evoral.InterpolationStyle[name]] = name end
end
-- Evoral's order, for the styles Lua has no name for
setmetatable (INTERPOLATION, { __index = function (_, v)
	return ({ [0] = "Discrete", "Linear", "Curved", "Logarithmic", "Exponential" })[v] or ("style " .. tostring (v))
end })
local DISCRETE = Evoral.InterpolationStyle.Discrete

-- The value Ardour's control holds for choice index i: VST3 parameters are normalised
-- (0 .. 1 in steps of 1 / (n - 1)), LV2 properties are whole numbers.
local function value_of (p, index)
	if IS_VST3 and p.choices and p.choices > 2 then return index / (p.choices - 1) end
	return index
end

-- The first few entries of a list of findings, and how many there are.
local function some (list)
	if #list <= 6 then return table.concat (list, ", ") end
	return table.concat ({ table.unpack (list, 1, 6) }, ", ") .. string.format (", ... (%d in all)", #list)
end

local function same (a, b) return math.abs (a - b) < 1e-5 end

local function wait_until (condition, timeout_ms)
	local waited = 0
	while not condition () do
		if waited >= timeout_ms then return false end
		ARDOUR.LuaAPI.usleep (20000)
		waited = waited + 20
	end
	return true
end

local function midi_track (name)
	local midi = ARDOUR.DataType ("midi")
	local list = Session:new_midi_track (ARDOUR.ChanCount (midi, 1), ARDOUR.ChanCount (midi, 1), false,
		ARDOUR.PluginInfo (), nil, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	return list:front ()
end

-- The controls of the plug-in's own parameters, by label (VST3 parameters and LV2
-- patch properties alike; LV2 control ports and VST3's Bypass are left out).
local function controls_of (insert)
	local found = {}
	local automatable = insert:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		if not control:isnil () then
			local is_ours = (IS_VST3 and param:type () == ARDOUR.AutomationType.PluginAutomation)
				or (not IS_VST3 and control:name ():match ("^property%-"))
			if is_ours then found[control:desc ().label] = control end
		end
	end
	return found
end

local function record ()
	local pipe = io.popen (string.format ("%q show 2>&1", PUBLISH))
	local text = pipe:read ("a")
	pipe:close ()
	return {
		scale = text:match ("scale: ([^\n]*)") or "?",
		sequence = tonumber (text:match ("sequence: (%d+)") or "-1"),
		writer = text:match ("written by: ([^\n]*)") or "?",
	}
end

local function record_text (r) return string.format ("%s, sequence %d, written by %s", r.scale, r.sequence, r.writer) end

local function mask_text (mask)
	local names = {}
	for pc = 0, 11 do if mask & (1 << pc) ~= 0 then names[#names + 1] = NOTE_NAMES[pc + 1] end end
	return table.concat (names, " ")
end

local function mask_of (pitch_classes)
	local mask = 0
	for _, pc in ipairs (pitch_classes) do mask = mask | (1 << pc) end
	return mask
end

print (string.format ("== %s, %s", PLUGIN, FORMAT))
if IS_CONDUCTOR and not (PUBLISH and PUBLISH ~= "") then abort ("AURELIN_CHECK_PUBLISH is needed to read the Conductor's record") end

-------------------------------------------------------------------------------- session
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend == nil or not AudioEngine:current_backend_name ():match ("Dummy") then
	abort ("Ardour's Dummy backend is not available (hide-dummy-backend must be 0 in the config)")
end
if not create_session (SESSION_DIR, SESSION_NAME, 48000) then abort ("could not create a session in %s", SESSION_DIR) end
local RATE = Session:nominal_sample_rate ()
local BLOCK = Session:get_block_size ()
note ("Ardour session: %d Hz, %d samples per cycle, Dummy backend", RATE, BLOCK)

local track = midi_track ("check")
track:input ():disconnect_all (nil)

local plugin_type = IS_VST3 and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local proc = ARDOUR.LuaAPI.new_plugin (Session, PLUGIN, plugin_type, "")
if proc:isnil () then abort ("Ardour does not find %s as %s", PLUGIN, FORMAT) end
local info = proc:to_insert ():plugin (0):get_info ()
if IS_VST3 then
	check (info.path:sub (1, #BUNDLE) == BUNDLE, "Ardour loads the bundle under test: %s", info.path)
else
	check (info.unique_id:match ("^https://corvane%.example/plugins/") ~= nil, "Ardour loads %s (LV2_PATH holds only the bundle under test)", info.unique_id)
end
track:add_processor_by_index (proc, 0, nil, true)
local insert = proc:to_insert ()
ARDOUR.LuaAPI.usleep (300000) -- a few cycles: the plug-in runs and reports its values

-------------------------------------------------------------------------------- (a) descriptors
print ("(a) parameter descriptors Ardour builds")
local controls = controls_of (insert)
for _, p in ipairs (PARAMETERS[PLUGIN]) do
	local control = controls[p.label]
	if not control then
		check (false, "%s: no control in Ardour", p.label)
	else
		local d = control:desc ()
		local shown = string.format ("toggled=%s integer_step=%s enumeration=%s lower=%g upper=%g normal=%g rangesteps=%d",
			tostring (d.toggled), tostring (d.integer_step), tostring (d.enumeration), d.lower, d.upper, d.normal, d.rangesteps)
		local ok
		if p.onoff or (IS_VST3 and p.choices == 2) then
			-- an on/off switch; VST3 gives a two-value list one step, which Ardour makes a switch too
			ok = d.toggled and same (d.lower, 0) and same (d.upper, 1) and same (d.normal, p.default)
		elseif IS_VST3 then
			ok = not d.toggled and same (d.lower, 0) and same (d.upper, 1) and d.rangesteps == p.choices
				and same (d.normal, value_of (p, p.default))
		else
			ok = not d.toggled and d.integer_step and same (d.lower, 0) and same (d.upper, p.choices - 1)
				and same (d.normal, p.default)
		end
		check (ok, "%s: %s", p.label, shown)
	end
end
if IS_VST3 then
	note ("value text for the current value (e.g. Root \"G\"): not reachable from Lua in Ardour 7.3 (no Lua binding for AutomationControl::get_user_string or Plugin::print_parameter); see the screenshots")
	local listed = {}
	for _, p in ipairs (PARAMETERS[PLUGIN]) do
		if controls[p.label] and p.choices and p.choices > 2 then listed[#listed + 1] = p.label .. "=" .. tostring (controls[p.label]:desc ().enumeration) end
	end
	note ("enumeration of the list parameters (drop-down in Ardour): %s", table.concat (listed, " "))
else
	local held = {}
	for _, p in ipairs (PARAMETERS[PLUGIN]) do
		if controls[p.label] then held[#held + 1] = string.format ("%s %g (plug-in: %d)", p.label, controls[p.label]:get_value (), p.default) end
	end
	note ("values Ardour's LV2 controls hold after loading (what its generic controls start from): %s", table.concat (held, ", "))
end

-------------------------------------------------------------------------------- (c) default interpolation
print ("(c) interpolation of a new lane (Ardour's default)")
do
	local defaults = {}
	for _, p in ipairs (PARAMETERS[PLUGIN]) do
		local control = controls[p.label]
		if control then defaults[#defaults + 1] = p.label .. " " .. INTERPOLATION[control:alist ():interpolation ()] end
	end
	note ("%s %s: %s", PLUGIN, FORMAT, table.concat (defaults, ", "))
end

-------------------------------------------------------------------------------- (b) stepped Root lane
print ("(b) Root lane from a C point to a G point, set to stepped by the user's action script")
local ROOT = nil
for _, p in ipairs (PARAMETERS[PLUGIN]) do if p.label == "Root" then ROOT = p end end
local C, G = value_of (ROOT, 0), value_of (ROOT, 7)
local C_AT, G_AT, END_AT = math.floor (0.25 * RATE), RATE, math.floor (1.4 * RATE)

local root_control = controls["Root"]
if not root_control then abort ("no Root control") end
local lane = root_control:alist ()
lane:add (Temporal.timepos_t (C_AT), C, false, false)
lane:add (Temporal.timepos_t (G_AT), G, false, false)
root_control:set_automation_state (ARDOUR.AutoState.Play)
local gain_interpolation = track:gain_control ():alist ():interpolation ()

-- For Aurelin: keys held into it and a probe on its output, so that what it plays shows
-- which Root it really has.
if not IS_CONDUCTOR then
	local keys = ARDOUR.LuaAPI.new_luaproc (Session, "Aurelin Check: Held Keys")
	local probe = ARDOUR.LuaAPI.new_luaproc (Session, "Aurelin Check: Output Probe")
	if keys:isnil () or probe:isnil () then abort ("the helper DSP scripts are not installed in ~/.config/ardour7/scripts") end
	track:add_processor_by_index (keys, 0, nil, true)
	track:add_processor_by_index (probe, 2, nil, true)
end

-- The user's action script, exactly as Ardour runs it from the Script Manager.
ardour = function (_) end
dofile (ACTION)
factory () ()

check (lane:interpolation () == DISCRETE, "action script: Root lane is %s", INTERPOLATION[lane:interpolation ()])
do
	local others = {}
	local all_discrete = true
	for _, p in ipairs (PARAMETERS[PLUGIN]) do
		local control = controls[p.label]
		if control then
			local style = control:alist ():interpolation ()
			all_discrete = all_discrete and style == DISCRETE
			others[#others + 1] = p.label .. " " .. INTERPOLATION[style]
		end
	end
	check (all_discrete, "action script: every lane of the plug-in stepped: %s", table.concat (others, ", "))
	check (track:gain_control ():alist ():interpolation () == gain_interpolation,
		"action script leaves other lanes alone (track gain: %s)", INTERPOLATION[track:gain_control ():alist ():interpolation ()])
end

-- Saves, closes and reopens the session; the track and the plug-in's insert in it again.
-- `between` runs while no session is open.
local function save_and_reopen (between)
	Session:save_state ("", false, false, false, false, false)
	close_session ()
	if between then between () end
	if not load_session (SESSION_DIR, SESSION_NAME) then abort ("could not reopen the session") end
	local reopened = Session:route_by_name ("check")
	for i = 0, 8 do
		local p = reopened:nth_plugin (i)
		if p:isnil () then break end
		if p:to_insert ():plugin (0):name () == PLUGIN then return reopened, p:to_insert () end
	end
	abort ("the plug-in is missing from the reopened session")
end

-- Save, close and reopen: the lane must come back as it was.
track, insert = save_and_reopen ()
controls = controls_of (insert)
root_control = controls["Root"]
lane = root_control:alist ()
check (lane:interpolation () == DISCRETE and lane:size () == 2 and root_control:automation_state () == ARDOUR.AutoState.Play,
	"reopened session: Root lane %s, %d points, automation state %s",
	INTERPOLATION[lane:interpolation ()], lane:size (), root_control:automation_state () == ARDOUR.AutoState.Play and "Play" or tostring (root_control:automation_state ()))

-- The list itself: C until the G point, G from it.
do
	local wrong = {}
	local count = 0
	for at = 0, END_AT, math.floor (RATE / 100) do
		local expected = at < G_AT and C or G
		local got = lane:eval (Temporal.timepos_t (at))
		count = count + 1
		if not same (got, expected) then wrong[#wrong + 1] = string.format ("%.3f s: %g", at / RATE, got) end
	end
	for _, at in ipairs ({ G_AT - 1, G_AT }) do
		local expected = at < G_AT and C or G
		count = count + 1
		if not same (lane:eval (Temporal.timepos_t (at)), expected) then wrong[#wrong + 1] = string.format ("sample %d: %g", at, lane:eval (Temporal.timepos_t (at))) end
	end
	check (#wrong == 0, "lane evaluates to C (%g) before %.3f s and G (%g) from it, %d evaluations%s",
		C, G_AT / RATE, G, count, #wrong > 0 and ("; wrong: " .. some (wrong)) or "")
end

-- Roll and watch what Ardour sends.
local keys_shm, probe_shm
if not IS_CONDUCTOR then
	for i = 0, 8 do
		local p = track:nth_plugin (i)
		if p:isnil () then break end
		local name = p:display_name ()
		if name == "Aurelin Check: Held Keys" then keys_shm = p:to_insert ():plugin (0):to_luaproc ():shmem () end
		if name == "Aurelin Check: Output Probe" then probe_shm = p:to_insert ():plugin (0):to_luaproc ():shmem () end
	end
	if not keys_shm or not probe_shm then abort ("the helper processors are missing from the reopened session") end
end

local record_before = IS_CONDUCTOR and record () or nil
local parameter_index = -1
if IS_VST3 then
	local plugin = insert:plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == "Root" then parameter_index = i end
	end
end

Session:goto_start (false)
wait_until (function () return Session:transport_sample () == 0 end, 2000)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local samples = {}
local started = ARDOUR.LuaAPI.monotonic_time ()
while true do
	local s = { at = Session:transport_sample (), control = root_control:get_value () }
	if IS_VST3 then s.parameter = ARDOUR.LuaAPI.get_plugin_insert_param (insert, parameter_index, false) end
	if IS_CONDUCTOR then s.record = record () end
	if Session:transport_rolling () then samples[#samples + 1] = s end
	if keys_shm and s.at > RATE / 20 and keys_shm:atomic_get_int (0) == 0 then keys_shm:atomic_set_int (0, 1) end
	if s.at > END_AT or ARDOUR.LuaAPI.monotonic_time () - started > 15e6 then break end
	ARDOUR.LuaAPI.usleep (10000)
end
-- What Aurelin played while rolling; stopping the transport then releases the keys.
local probe_changes = probe_shm and probe_shm:atomic_get_int (0) or 0
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until (function () return not Session:transport_rolling () end, 2000)
local last_at = #samples > 0 and samples[#samples].at or 0
check (last_at > END_AT, "transport rolled to %.3f s in %.1f s, %d samples taken", last_at / RATE,
	(ARDOUR.LuaAPI.monotonic_time () - started) / 1e6, #samples)

-- Every sample: C or G, nothing else; C while well before the G point, G well after it.
local function check_sent (what, field, c_value, g_value)
	local before, after, between, late = 0, 0, {}, {}
	local first_g = nil
	for _, s in ipairs (samples) do
		local v = s[field]
		if same (v, c_value) then
			before = before + 1
			if s.at > G_AT + BLOCK then late[#late + 1] = string.format ("C at %.3f s", s.at / RATE) end
		elseif same (v, g_value) then
			after = after + 1
			first_g = first_g or s.at
			if s.at + BLOCK < G_AT then late[#late + 1] = string.format ("G at %.3f s", s.at / RATE) end
		else
			between[#between + 1] = string.format ("%g at %.3f s", v, s.at / RATE)
		end
	end
	local ok = #between == 0 and #late == 0 and before >= 10 and after >= 5
	check (ok, "%s: C in %d samples, then G in %d from %.3f s; in between: %s%s", what, before, after,
		(first_g or 0) / RATE, #between == 0 and "nothing" or some (between),
		#late > 0 and ("; at the wrong time: " .. some (late)) or "")
end
check_sent ("Root control's value during the roll", "control", C, G)
if IS_VST3 then check_sent ("Root value Ardour gives the plug-in (Plugin::get_parameter)", "parameter", C, G) end

if IS_CONDUCTOR then
	-- The Conductor publishes its Root into the shared record whenever it changes.
	local seen, order = {}, {}
	for _, s in ipairs (samples) do
		if not seen[s.record.scale] then
			seen[s.record.scale] = s.at
			order[#order + 1] = string.format ("%s (from %.3f s)", s.record.scale, s.at / RATE)
		end
	end
	local record_after = record ()
	local publishes = record_after.sequence - record_before.sequence
	local only_c_g = true
	for scale, _ in pairs (seen) do only_c_g = only_c_g and (scale == "C diatonic" or scale == "G diatonic") end
	check (only_c_g and record_after.scale == "G diatonic" and publishes >= 1 and publishes <= 2
		and (seen["G diatonic"] or 0) + BLOCK >= G_AT,
		"the Conductor published: %s; %d publish(es) during the roll", table.concat (order, ", "), publishes)
else
	-- Aurelin holds C4..B4 (Corrective, Diatonic, Interrupt on): what sounds is the scale of its real Root.
	local c_major, g_major = mask_of ({ 0, 2, 4, 5, 7, 9, 11 }), mask_of ({ 0, 2, 4, 6, 7, 9, 11 })
	local changes = probe_changes
	local log = probe_shm:to_int (2):array ()
	local heard = {}
	local ok = changes == 2 and log[2] == c_major and log[4] == g_major
		and log[3] + 2 * BLOCK >= G_AT and log[3] <= G_AT + BLOCK
	for i = 0, changes - 1 do
		heard[#heard + 1] = string.format ("%s (from %.3f s)", mask_text (log[2 * i + 2]), log[2 * i + 1] / RATE)
	end
	check (ok, "Aurelin's output while C4..B4 are held: %s; %d note-ons", table.concat (heard, " -> "), probe_shm:atomic_get_int (1))
end

-------------------------------------------------------------------------------- (e) a value the plug-in changes itself
-- Evidence only: Aurelin follows a published scale and reports the new Root to the host
-- (VST3: the framework's performEdit; LV2: patch:Set). What does Ardour's control read?
if not IS_CONDUCTOR and PUBLISH and PUBLISH ~= "" then
	print ("(e) Root the plug-in sets itself (a published scale), as Ardour's control reads it")
	root_control:set_automation_state (ARDOUR.AutoState.Off)
	local D = value_of (ROOT, 2)
	os.execute (string.format ("%q scale D diatonic >/dev/null 2>&1", PUBLISH))
	local arrived = wait_until (function () return same (root_control:get_value (), D) end, 3000)
	-- Press the keys again: what Aurelin plays shows the Root it really has.
	local before = probe_shm:atomic_get_int (0)
	keys_shm:atomic_set_int (0, 1)
	wait_until (function () return probe_shm:atomic_get_int (0) > before end, 2000)
	local changes = probe_shm:atomic_get_int (0)
	local plays = changes > before and mask_text (probe_shm:to_int (2):array ()[2 * changes]) or "nothing"
	note ("published D diatonic: Aurelin plays %s; %s Ardour's Root control reads %g%s (D is %g)",
		plays, arrived and "within 3 s" or "after 3 s", root_control:get_value (),
		IS_VST3 and string.format (", Plugin::get_parameter %g", ARDOUR.LuaAPI.get_plugin_insert_param (insert, parameter_index, false)) or "",
		D)
end

-------------------------------------------------------------------------------- (d) activation
if IS_CONDUCTOR then
	print ("(d) the Conductor switched off and on again republishes its scale")
	local D = value_of (ROOT, 2)
	root_control:set_automation_state (ARDOUR.AutoState.Off)
	root_control:set_value (D, PBD.GroupControlDisposition.NoGroup)
	check (wait_until (function () return record ().scale == "D diatonic" end, 3000),
		"Root set to D: record reads %s", record_text (record ()))

	local function released ()
		os.execute (string.format ("%q release >/dev/null 2>&1", PUBLISH))
		ARDOUR.LuaAPI.usleep (300000)
		return record ()
	end
	local function republished ()
		return wait_until (function ()
			local r = record ()
			return r.sequence > 0 and r.scale == "D diatonic" and r.writer == "Aurelin Conductor"
		end, 3000)
	end

	-- 1. PluginInsert::deactivate / activate (the processor's active state).
	local r = released ()
	check (r.sequence == 0, "released with aurelin-publish, and it stays released while running: %s", record_text (r))
	insert:deactivate ()
	ARDOUR.LuaAPI.usleep (300000)
	local active_while_off, while_off = insert:active (), record ()
	insert:activate ()
	local ok = republished ()
	check (ok and not active_while_off and insert:active (), "deactivate (active=%s, record: sequence %d), activate (active=%s): %s",
		tostring (active_while_off), while_off.sequence, tostring (insert:active ()), record_text (record ()))

	-- 2. PluginInsert::enable (false / true): what the mixer strip's switch calls. With a
	--    bypass parameter (both formats have one) Ardour sets it instead of deactivating.
	released ()
	insert:enable (false)
	ARDOUR.LuaAPI.usleep (300000)
	local off_state = string.format ("enabled=%s active=%s, record: sequence %d", tostring (insert:enabled ()), tostring (insert:active ()), record ().sequence)
	insert:enable (true)
	ok = republished ()
	check (ok, "enable(false) (%s), enable(true): %s", off_state, record_text (record ()))
end

-------------------------------------------------------------------------------- (g) switched off across save and reopen
-- A Conductor switched off in the mixer strip stays silent when its project opens, whatever
-- Ardour runs while loading it (LV2: a run of one block to read its latency, before and
-- after restoring its state); switched on, it publishes again. (One reopen here: a further
-- close and load in the same luasession hung or crashed Ardour 7.3, in either format.)
if IS_CONDUCTOR then
	print ("(g) the Conductor switched off, saved, reopened, and switched on")
	local NoGroup = PBD.GroupControlDisposition.NoGroup
	local E_HARMONIC_MAJOR = "E harmonic_major"
	root_control:set_value (value_of (ROOT, 4), NoGroup)
	controls["Scale Class"]:set_value (value_of (PARAMETERS[PLUGIN][2], 2), NoGroup)
	check (wait_until (function () return record ().scale == E_HARMONIC_MAJOR end, 3000),
		"Root E, Scale Class Harmonic Major: record reads %s", record_text (record ()))

	-- Saved, closed, another publisher writes, reopened. Nothing of the closed session
	-- may outlive it on this side.
	insert:enable (false)
	ARDOUR.LuaAPI.usleep (300000)
	track, insert, controls, root_control, lane = nil, nil, nil, nil, nil
	collectgarbage ()
	local elsewhere
	track, insert = save_and_reopen (function ()
		os.execute (string.format ("%q scale A diatonic >/dev/null 2>&1", PUBLISH))
		elsewhere = record ()
	end)
	controls = controls_of (insert)
	root_control = controls["Root"]
	ARDOUR.LuaAPI.usleep (1500000)   -- loaded, restored, latency measured, and running a while
	local opened = record ()
	check (not insert:enabled () and opened.sequence == elsewhere.sequence and opened.scale == "A diatonic",
		"reopened switched off (enabled=%s): record untouched: %s (before opening: %s)",
		tostring (insert:enabled ()), record_text (opened), record_text (elsewhere))

	insert:enable (true)
	local started = ARDOUR.LuaAPI.monotonic_time ()
	local on = wait_until (function () local r = record () return r.scale == E_HARMONIC_MAJOR and r.writer == "Aurelin Conductor" end, 1000)
	check (on, "switched on: record reads %s after %.2f s", record_text (record ()), (ARDOUR.LuaAPI.monotonic_time () - started) / 1e6)
end

-------------------------------------------------------------------------------- (f) following
if IS_CONDUCTOR then
	print ("(f) Scale Source = Follow Playing: F#4 B4 D5 held into the Conductor, transport rolling")
	local source_control, chord_control = controls["Scale Source"], controls["Chord"]
	if not source_control or not chord_control then abort ("no Scale Source or Chord control") end
	local NoGroup = PBD.GroupControlDisposition.NoGroup
	root_control:set_value (value_of (ROOT, 0), NoGroup)
	controls["Scale Class"]:set_value (value_of (PARAMETERS[PLUGIN][2], 1), NoGroup)
	check (wait_until (function () return record ().scale == "C diatonic" end, 3000),
		"Root set to C: record reads %s", record_text (record ()))
	source_control:set_value (1, NoGroup)
	chord_control:set_value (0, NoGroup)

	local keys = ARDOUR.LuaAPI.new_luaproc (Session, "Aurelin Check: Held Keys")
	if keys:isnil () then abort ("the helper DSP scripts are not installed in ~/.config/ardour7/scripts") end
	track:add_processor_by_index (keys, 0, nil, true)
	local keys_shm = keys:to_insert ():plugin (0):to_luaproc ():shmem ()

	-- The session at 60 beats per minute, so that the plug-in's half beat (0.5 s) tells
	-- Ardour's tempo from the 120 it would assume without one (0.25 s).
	local BPM = 60
	local tempo_map = Temporal.TempoMap.write_copy ()
	tempo_map:set_tempo (Temporal.Tempo (BPM, BPM, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tempo_map)

	Session:goto_start (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return Session:transport_rolling () end, 2000)
	local pressed_at = Session:transport_sample ()
	keys_shm:atomic_set_int (0, 3)
	local moved = wait_until (function () return record ().scale == "D diatonic" end, 4000)
	local after = (Session:transport_sample () - pressed_at) / RATE
	local r = record ()
	-- Counted on this side between polls of 20 ms and a process call per record read.
	check (moved and r.writer == "Aurelin Conductor" and after > 0.4 and after < 0.8,
		"the record moved to %s %.2f s after the keys: half a beat of the session's %d beats per minute is %.2f s",
		record_text (r), after, BPM, 30 / BPM)

	-- Root hears of the move on the plug-in's message thread, and Ardour's control with it
	-- (VST3; Ardour 7.3's LV2 controls show only what Ardour itself sent).
	local D = value_of (ROOT, 2)
	local root_followed = wait_until (function () return same (root_control:get_value (), D) end, 3000)
	if IS_VST3 then
		check (root_followed, "Ardour's Root control reads %g (D is %g)", root_control:get_value (), D)
	else
		note ("Ardour's Root control reads %g (D is %g; LV2 controls show only what Ardour sent)", root_control:get_value (), D)
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return not Session:transport_rolling () end, 2000)
end

finish ()

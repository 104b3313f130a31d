ardour {
	["type"]    = "EditorAction",
	name        = "Aurelin Stepped Automation",
	author      = "Corvane LLC",
	description = [[Sets the automation lanes of every Aurelin and Aurelin Conductor in the session (VST3 and LV2) to stepped interpolation ("Discrete"): Root, Scale Class, Correction, Source, Snap, Lowest Key, Highest Key, Channel, Chord and Scale Source then hold each point's value until the next point, instead of gliding through the keys and scales in between. The setting is saved with the session. Run it again after adding another instance.]]
}

-- Ardour 7.3 gives a new lane of a plug-in parameter stepped interpolation only when
-- the parameter is an on/off switch; a list parameter (Root: C ... B) gets Linear,
-- and its lane menu offers no other choice. This sets it the way a list plays.

function factory () return function ()
	local OURS = { ["Aurelin"] = true, ["Aurelin Conductor"] = true }
	local MAKER = "Corvane LLC"
	local DISCRETE = Evoral.InterpolationStyle.Discrete

	-- A parameter that takes whole steps only: an on/off switch, a whole-number
	-- range (LV2), or a list of named values (VST3: a step count).
	local function takes_steps (desc)
		return desc.toggled or desc.integer_step or desc.enumeration or desc.rangesteps > 1
	end

	local changed, already, instances = 0, 0, 0

	for route in Session:get_routes ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			i = i + 1

			local insert = proc:to_insert ()
			local plugin = insert:plugin (0)
			if OURS[plugin:name ()] and plugin:maker () == MAKER then
				instances = instances + 1
				local automatable = insert:to_automatable ()
				for param in automatable:all_automatable_params ():iter () do
					local control = automatable:automation_control (param, false)
					if not control:isnil () and not control:alist ():isnil () and takes_steps (control:desc ()) then
						local list = control:alist ()
						if list:interpolation () == DISCRETE then
							already = already + 1
						else
							list:set_interpolation (DISCRETE)
							changed = changed + 1
						end
					end
				end
			end
		end
	end

	if changed > 0 then Session:set_dirty () end
	print (string.format ("Aurelin Stepped Automation: %d lane(s) set to Discrete, %d already Discrete, on %d instance(s)",
		changed, already, instances))
end end

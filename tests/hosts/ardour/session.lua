-- The plug-in in a headless Ardour session, driven by ardour7-lua. KX_STEP "create": record a
-- test signal on a stereo track, put the plug-in on it, render, set and automate parameters,
-- render again and save. KX_STEP "reopen": open the saved session, tell its parameters and
-- automation, and save it again.
-- KX_STEP "presets": open the saved session, tell which of the presets named in KX_PRESETS
-- ("Name;...") the plug-in has, load the one named KX_PRESET and tell its parameters; the
-- session is closed unsaved.
-- Reads KX_SESSION (the session folder), KX_FORMAT ("LV2" or "VST3"), KX_PLUGIN (the URI or
-- name), KX_SET (the parameters set: "Name=fraction of its range;..."), KX_AUTOMATE (the
-- parameters automated, "Name;...", Mix first: dry up to half a second, then a ramp to fully
-- wet; each other one the same ramp over its range). Prints what the test checks as lines that
-- start with "KX ".

local sessionDir = assert (os.getenv ("KX_SESSION"), "KX_SESSION not set")
local format = assert (os.getenv ("KX_FORMAT"), "KX_FORMAT not set")
local pluginName = assert (os.getenv ("KX_PLUGIN"), "KX_PLUGIN not set")
local step = assert (os.getenv ("KX_STEP"), "KX_STEP not set")
local settings, automated = {}, {}
for name, value in string.gmatch (os.getenv ("KX_SET") or "", "([^;=]+)=([^;]+)") do settings[name] = tonumber (value) end
for name in string.gmatch (os.getenv ("KX_AUTOMATE") or "", "[^;]+") do automated[#automated + 1] = name end
local RATE = 48000
local RECORD_SAMPLES = 72000 -- 1.5 s

local function report (...)
	print ("KX " .. table.concat ({ ... }, "\t"))
end

-- Ardour's dummy backend: no device, a noise generator on its capture ports, faster than
-- real time so the recording takes a fraction of its length.
ARDOUR.config ():set_hide_dummy_backend (false)
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (not backend:isnil (), "no dummy backend")
backend:set_driver ("10x Speed")
backend:set_device_name ("Uniform White Noise")

local function waitUntil (predicate)
	local deadline = ARDOUR.LuaAPI.monotonic_time () + 20e6
	while not predicate () do
		assert (ARDOUR.LuaAPI.monotonic_time () < deadline, "the transport did not get there")
		ARDOUR.LuaAPI.usleep (2000)
	end
end

local function recordInput (track)
	track:input ():disconnect_all (nil)
	track:input ():audio (0):connect ("system:capture_1")
	track:input ():audio (1):connect ("system:capture_2")
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	waitUntil (function () return Session:transport_sample () >= RECORD_SAMPLES end)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitUntil (function () return not Session:transport_rolling () end)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	Session:disable_record (false, false)
	-- No locate back: the renders name their range, and a locate while the stop is still being
	-- declicked is refused. The take becomes a region once the butler has written it.
	waitUntil (function () return not track:playlist ():region_list ():empty () end)
end

local function regionFiles (region)
	local ar = region:to_audioregion ()
	local paths = {}
	for c = 0, ar:n_channels () - 1 do
		paths[#paths + 1] = region:source (c):to_filesource ():path ()
	end
	return table.concat (paths, "\t")
end

local function firstRegion (track)
	for r in track:playlist ():region_list ():iter () do return r end
	error ("the track has no region")
end

-- Renders the track through its processors (the plug-in included, with its automation) the
-- way Ardour bounces a range, and names the files it wrote.
local function bounce (track, tag)
	local range = Session:locations ():session_range_location ()
	local region = track:bounce_range (range:start ():samples (), range:_end ():samples (),
	                                   ARDOUR.InterThreadInfo (), track:main_outs (), false, tag)
	assert (not region:isnil (), "bounce failed")
	report ("render", tag, regionFiles (region))
end

-- The plug-in's host parameters by the name the host shows: LV2 gives them as control ports,
-- VST3 as parameters.
local function controls (insert)
	local byName = {}
	local plugin = insert:plugin (0)
	for p in insert:to_automatable ():all_automatable_params ():iter () do
		local ac = insert:to_automatable ():automation_control (p, false)
		if not ac:isnil () then
			local name
			if p:type () == ARDOUR.AutomationType.PluginAutomation then
				name = plugin:parameter_label (p:id ())
			else
				name = ac:desc ().label
			end
			byName[name] = ac
		end
	end
	return byName
end

local function reportParameters (tag, insert)
	local names = {}
	local byName = controls (insert)
	for name in pairs (byName) do names[#names + 1] = name end
	table.sort (names)
	for _, name in ipairs (names) do
		local ac = byName[name]
		local desc = ac:desc ()
		report ("param", tag, name, string.format ("%.9g", ac:get_value ()), ac:automation_state (),
		        string.format ("%.9g", desc.lower), string.format ("%.9g", desc.upper))
	end
end

local function findInsert (track)
	local proc = track:nth_plugin (0)
	assert (not proc:isnil (), "no plug-in on the track")
	return proc:to_insert ()
end

local function create ()
	-- A new session with one stereo track holding a recorded test signal.
	create_session (sessionDir, "board", RATE)
	local track = Session:new_audio_track (2, 2, nil, 1, "Board", ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true, false):front ():to_track ()
	recordInput (track)
	report ("input", regionFiles (firstRegion (track)))

	-- The plug-in on the track, at its defaults.
	local pluginType = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local proc = ARDOUR.LuaAPI.new_plugin (Session, pluginName, pluginType, "")
	assert (not proc:isnil (), "Ardour does not know the plug-in " .. pluginName)
	assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "the track refused the plug-in")
	local insert = proc:to_insert ()
	report ("plugin", insert:plugin (0):name (), insert:plugin (0):maker ())
	reportParameters ("defaults", insert)
	bounce (track, "plain")
	bounce (track, "plain-again")

	-- Settings away from the defaults, and the mix automated: dry up to half a second, then a
	-- ramp to fully wet at the end.
	local byName = controls (insert)
	for name, value in pairs (settings) do
		local ac = assert (byName[name], "no parameter " .. name)
		local desc = ac:desc ()
		ac:set_value (desc.lower + value * (desc.upper - desc.lower), PBD.GroupControlDisposition.NoGroup)
	end
	for _, name in ipairs (automated) do
		local ac = assert (byName[name], "no parameter " .. name)
		local desc = ac:desc ()
		local list = ac:alist ()
		list:clear_list ()
		for _, point in ipairs ({ { 0, 0 }, { RATE / 2, 0 }, { RECORD_SAMPLES, 1 } }) do
			list:add (Temporal.timepos_t (point[1]), desc.lower + point[2] * (desc.upper - desc.lower), false, false)
		end
		ac:set_automation_state (ARDOUR.AutoState.Play)
	end
	reportParameters ("set", insert)
	bounce (track, "automated")
	Session:save_state ("", false, false, false, false, false)
	close_session ()
end

local function reopen ()
	load_session (sessionDir, "board")
	local track
	for r in Session:get_tracks ():iter () do track = r:to_track () end
	assert (track and not track:isnil (), "the track did not come back")
	local insert = findInsert (track)
	report ("plugin", insert:plugin (0):name (), insert:plugin (0):maker ())
	reportParameters ("reopened", insert)
	local byName = controls (insert)
	for _, name in ipairs (automated) do report ("points", name, byName[name]:alist ():size ()) end
	Session:save_state ("", false, false, false, false, false)
	close_session ()
end

local function presets ()
	load_session (sessionDir, "board")
	local track
	for r in Session:get_tracks ():iter () do track = r:to_track () end
	local insert = findInsert (track)
	local plugin = insert:plugin (0)
	-- Ardour's preset menu lists the plug-in's presets, which its Lua API gives only by label.
	for name in string.gmatch (os.getenv ("KX_PRESETS") or "", "[^;]+") do
		local preset = plugin:preset_by_label (name)
		if preset and preset.valid then report ("preset", preset.label) end
	end
	local wanted = assert (os.getenv ("KX_PRESET"), "KX_PRESET not set")
	local preset = plugin:preset_by_label (wanted)
	assert (preset and preset.valid, "no preset " .. wanted)
	assert (plugin:load_preset (preset), "the preset " .. wanted .. " did not load")
	-- Values a plug-in sends back reach the controls from the process thread: let a few cycles run.
	ARDOUR.LuaAPI.usleep (500000)
	reportParameters ("preset", insert)
	close_session ()
end

local steps = { create = create, reopen = reopen, presets = presets }
assert (steps[step], "unknown step " .. step) ()
report ("done")

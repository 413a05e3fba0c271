-- Creates a session on the dummy backend with one stereo track: a noise generator, then the plug-in under
-- test with the parameters given in TP_PARAMS ("Label=value;...", values in the parameter's own units, which
-- ardour converts through the plug-in's controller), and saves it.
local function say(...)
  local t = {}
  for _, v in ipairs({...}) do t[#t + 1] = tostring(v) end
  io.stdout:write(table.concat(t, "\t") .. "\n")
  io.stdout:flush()
end

local dir, name, plugin = os.getenv("TP_SESSION_DIR"), os.getenv("TP_SESSION_NAME"), os.getenv("TP_PLUGIN_NAME")
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
assert(AudioEngine:start(false) == 0, "engine did not start")
local s = create_session(dir, name, 48000)
assert(s, "session not created")
local tracks = s:new_audio_track(2, 2, nil, 1, "Mix", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local noise = ARDOUR.LuaAPI.new_plugin(s, "ACE Noise", ARDOUR.PluginType.Lua, "")
assert(not noise:isnil(), "no noise generator")
track:add_processor_by_index(noise, 0, nil, true)
local p = ARDOUR.LuaAPI.new_plugin(s, plugin, ARDOUR.PluginType.VST3, "")
assert(not p:isnil(), "plug-in not found: " .. plugin)
assert(track:add_processor_by_index(p, 1, nil, true) == 0, "plug-in not inserted")
say("PLUGIN", p:display_name())

local pi = p:to_insert():plugin(0)
local wanted = {}
for item in string.gmatch(os.getenv("TP_PARAMS") or "", "[^;]+") do
  local label, value = string.match(item, "^(.-)=(.*)$")
  wanted[label] = tonumber(value)
end
for i = 0, pi:parameter_count() - 1 do
  local label = pi:parameter_label(i)
  if wanted[label] ~= nil then
    assert(ARDOUR.LuaAPI.set_processor_param(p, i, wanted[label]), "cannot set " .. label)
    say("SET", label, wanted[label])
  end
end
assert(s:save_state("", false, false, false, false, false) == 0, "save failed")
say("OK", "create")

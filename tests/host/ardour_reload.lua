-- Loads the saved session, prints the plug-in's parameter values, and saves a snapshot "reloaded" holding
-- the state the plug-in reports after being restored.
local function say(...)
  local t = {}
  for _, v in ipairs({...}) do t[#t + 1] = tostring(v) end
  io.stdout:write(table.concat(t, "\t") .. "\n")
  io.stdout:flush()
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
assert(AudioEngine:start(false) == 0, "engine did not start")
local s = load_session(os.getenv("TP_SESSION_DIR"), os.getenv("TP_SESSION_NAME"))
assert(s, "session not loaded")
local plugin = os.getenv("TP_PLUGIN_NAME")
local found = nil
for t in s:get_tracks():iter() do
  local i = 0
  while true do
    local proc = t:nth_plugin(i)
    if proc:isnil() then break end
    if proc:display_name() == plugin then found = proc end
    i = i + 1
  end
end
assert(found, "plug-in not in the reloaded session")
local pi = found:to_insert():plugin(0)
for i = 0, pi:parameter_count() - 1 do
  local v = ARDOUR.LuaAPI.get_processor_param(found, i, true)
  say("PARAM", pi:parameter_label(i), string.format("%.9f", v))
end
assert(s:save_state("reloaded", false, false, false, false, false) == 0, "snapshot failed")
say("OK", "reload")

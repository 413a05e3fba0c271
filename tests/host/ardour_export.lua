-- Loads the session, renders TP_EXPORT_FRAMES frames through it (faster than real time) into
-- TP_EXPORT_DIR/render.wav with the export preset TP_PRESET_ID, and saves the session again with the
-- plug-in deactivated, so the saved plug-in state holds what processing changed (for example, what it
-- learned) and nothing changes it until it is reported again.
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
local e = s:simple_export()
e:set_folder(os.getenv("TP_EXPORT_DIR"))
e:set_name("render")
e:set_range(0, tonumber(os.getenv("TP_EXPORT_FRAMES")))
assert(e:set_preset(os.getenv("TP_PRESET_ID")), "export preset not found")
assert(e:check_outputs(), "nothing to export")
assert(e:run_export(), "export failed")
-- Stop the plug-in before saving, so that no audio runs through it in the reload step before it reports
-- its state again: the state must come back exactly as saved, also while the plug-in is still learning.
local plugin = os.getenv("TP_PLUGIN_NAME")
local stopped = 0
for t in s:get_tracks():iter() do
  local i = 0
  while true do
    local proc = t:nth_plugin(i)
    if proc:isnil() then break end
    if proc:display_name() == plugin then
      proc:deactivate()
      stopped = stopped + 1
    end
    i = i + 1
  end
end
assert(stopped == 1, "plug-in not found after export")
assert(s:save_state("", false, false, false, false, false) == 0, "save failed")
say("OK", "export")

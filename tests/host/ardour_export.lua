-- Loads the session, renders TP_EXPORT_FRAMES frames through it (faster than real time) into
-- TP_EXPORT_DIR/render.wav with the export preset TP_PRESET_ID, and saves the session again, so the saved
-- plug-in state holds what processing changed (for example, what it learned).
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
assert(s:save_state("", false, false, false, false, false) == 0, "save failed")
say("OK", "export")

// Bank files (".fxb": every preset slot in one file), the preset bank bytes they carry, and the source-code
// dumps of presets. Offered by the framework; this plug-in uses single programs only.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base64.h"
#include "FileUtf8.h"
#include "IPluginBase.h"
#include "PresetFileFormat.h"

namespace fx {

// Each slot becomes one record: its name length as an int32 in machine order, the name bytes
// without a terminator, a one-byte flag, and, when the flag is 1, the slot's stored state bytes.
// For example, an initialised slot named "Pad" with a 16-byte state takes 4 + 3 + 1 + 16 = 24
// bytes. The first append that fails ends the write with false.
bool IPluginBase::WriteAllPresets(StateChunk& chunk) {
  for (int i = 0; i < mPresets.GetSize(); ++i) {
    const PresetSlot* slot = mPresets.Get(i);
    if (!slot) continue;
    const int32_t len = int32_t(std::strlen(slot->name));
    const uint8_t flag = slot->initialised ? 1 : 0;
    if (!chunk.Put(len) || !chunk.PutBytes(slot->name, len) || !chunk.Put(flag)) return false;
    if (slot->initialised && !chunk.PutBytes(slot->state.Data(), slot->state.Size())) return false;
    if (chunk.Size() == 0) return false;
  }
  return true;
}

// Reads back one record per preset slot in the layout WriteAllPresets writes, starting at
// startPos. It returns the position behind the last record, or -1 with every slot left as it was.
int IPluginBase::ReadAllPresets(const StateChunk& chunk, int startPos) {
  struct Parsed {
    std::string name;
    bool initialised = false;
    int stateStart = -1, stateEnd = -1;
    StateChunk state;
  };
  // Every slot is measured before anything is applied, so a bank that cannot be read in full changes
  // nothing and fires no hook.
  std::vector<Parsed> parsed(size_t(mPresets.GetSize()));
  int pos = startPos;
  if (pos < 0) return -1;
  for (Parsed& slot : parsed) {
    int32_t len = 0;
    pos = chunk.Get(&len, pos);
    // The int64 sum keeps pos + len from overflowing. A negative length, or a name running past
    // the end of the chunk, refuses the whole bank.
    if (pos < 0 || len < 0 || int64_t(pos) + len > chunk.Size()) return -1;
    if (len > 0) {
      const char* text = reinterpret_cast<const char*>(chunk.Data() + pos);
      // strnlen stops at the first zero byte within len, so the stored name needs no terminator
      // and ends at any zero inside it.
      slot.name.assign(text, strnlen(text, size_t(len)));
    }
    pos += len;
    uint8_t flag = 0;
    pos = chunk.Get(&flag, pos);
    if (pos < 0) return -1;
    // Any flag other than 1 reads as an empty slot with no state behind it.
    slot.initialised = flag == 1;
    if (slot.initialised) {
      slot.stateStart = pos;
      // Only the state's end position is measured here; nothing is loaded yet. A result below 1 is
      // taken as failure.
      pos = slot.stateEnd = StateChunkEnd(chunk, pos);
      if (pos < 1) return -1;
    }
  }
  // Loading a slot's state means loading it into the plug-in, which then writes it in its own form; the
  // state before the bank is put back after the last slot, or should the reader still refuse one.
  StateChunk before;
  // The plug-in's state as it stands is written out first, so it can be put back if any slot's
  // state is refused.
  if (!WriteStateChunk(before)) return -1;
  for (Parsed& slot : parsed) {
    if (!slot.initialised) continue;
    // The reader must stop exactly at the end measured in the first pass. The state is then
    // written back in the plug-in's own form, so the slots store re-encoded states rather than the
    // file's bytes.
    if (ReadStateChunk(chunk, slot.stateStart) != slot.stateEnd || !WriteStateChunk(slot.state)) {
      ReadStateChunk(before, 0);
      return -1;
    }
  }
  // This runs only once every slot has loaded. Uninitialised slots receive an empty state through
  // the swap.
  for (size_t i = 0; i < parsed.size(); ++i) {
    PresetSlot* slot = mPresets.Get(int(i));
    slot->SetName(parsed[i].name.c_str());
    slot->initialised = parsed[i].initialised;
    slot->state.Swap(parsed[i].state);
  }
  // The loop above leaves the last initialised slot's state in the plug-in; recalling the current
  // preset replaces it.
  RecallPreset(CurrentPresetIdx());
  return pos;
}

// The bank header takes 4 × 8 bytes of magics and numbers, 124 zero bytes and a 4-byte chunk size,
// which is 160 = kBankHeaderSize. The chunk form ends with that size and the chunk; the parameter
// form drops the size field and appends one program record per slot.
bool IPluginBase::MakeBankFileData(StateChunk& out) {
  using namespace fxp;
  const bool chunkForm = mStateChunks;
  StateChunk chunk;
  if (chunkForm) {
    bool ok = chunk.PutBytes(kChunkTag, 4) && PutLE32(chunk, kChunkTagVersion);
    if (!ok || !WriteAllPresets(chunk)) return false;
  }
  bool ok = out.PutBytes(kMagicCcnK, 4);
  // In the chunk form this is the file's whole length: a 100-byte chunk gives 260. The parameter
  // form writes 0.
  ok = ok && PutBE32(out, chunkForm ? chunk.Size() + kBankHeaderSize : 0);
  ok = ok && out.PutBytes(chunkForm ? kMagicFBCh : kMagicFxBk, 4);
  ok = ok && PutBE32(out, kBankFormatVersion);
  ok = ok && PutBE32(out, mUniqueId);
  ok = ok && PutBE32(out, PluginVersion(true));
  ok = ok && PutBE32(out, mPresets.GetSize());
  ok = ok && PutBE32(out, CurrentPresetIdx());
  const uint8_t zeros[124] = {};
  ok = ok && out.PutBytes(zeros, sizeof(zeros));
  if (chunkForm) {
    ok = ok && PutBE32(out, chunk.Size());
    return ok && out.PutBytes(chunk.Data(), chunk.Size());
  }
  // Each record is a 56-byte program header (kProgramHeaderSize without its chunk size field)
  // followed by one big-endian float per parameter.
  for (int s = 0; ok && s < mPresets.GetSize(); ++s) {
    const PresetSlot* slot = mPresets.Get(s);
    ok = out.PutBytes(kMagicCcnK, 4) && PutBE32(out, 0) && out.PutBytes(kMagicFxCk, 4) &&
         PutBE32(out, kFormatVersion) && PutBE32(out, mUniqueId) && PutBE32(out, PluginVersion(true)) &&
         PutBE32(out, NParams()) && PutName(out, slot->name);
    for (int i = 0; ok && i < NParams(); ++i) {
      const IParam& p = *GetParam(i);
      double v = 0.0;
      // The slot state is read as one machine-order double per parameter from its start. A read
      // past the state's end leaves v at 0.0.
      slot->state.Get(&v, i * 8);
      // The value is constrained, normalised through the parameter's shape and clamped to 0..1,
      // because the importer refuses any value outside that range.
      const double normalized = p.GetShape().Normalize(p.Constrain(v), p);
      ok = PutBEFloat(out, float(normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized));
    }
  }
  return ok;
}

// A null or empty path is refused before any bytes are built.
bool IPluginBase::ExportBankFile(const char* path) {
  if (!path || path[0] == '\0') return false;
  StateChunk data;
  if (!MakeBankFileData(data)) return false;
  return WriteFileReplacing(path, data.Data(), size_t(data.Size()));
}

bool IPluginBase::ImportBankFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kMaxStateBytes, bytes)) return false;
  return ImportBankFileData(bytes.data(), int64_t(bytes.size()));
}

bool IPluginBase::ImportBankFileData(const uint8_t* data, int64_t size) {
  using namespace fxp;
  // 156 bytes is the bank header without its chunk size field, which is also where the parameter
  // form's first record starts.
  if (!data || size < kBankHeaderSize - 4 || size > kMaxStateBytes) return false;
  // Both format 1 and 2 are accepted at offset 12, and the unique id at offset 16 must match.
  const int32_t format = ReadBE32(data + 12);
  if (std::memcmp(data, kMagicCcnK, 4) != 0 || (format != 1 && format != kBankFormatVersion) ||
      ReadBE32(data + 16) != mUniqueId) {
    return false;
  }
  // A chunk-form bank is read only by a plug-in that uses state chunks. Otherwise it fails the
  // "FxBk" test below and is refused.
  if (std::memcmp(data + 8, kMagicFBCh, 4) == 0 && mStateChunks) {
    if (size < kBankHeaderSize) return false;
    const int32_t n = ReadBE32(data + kBankHeaderSize - 4);
    // The chunk size sits at offset 156 and must fit within the file: n = 100 needs at least 260
    // bytes.
    if (n < 0 || kBankHeaderSize + int64_t(n) > size) return false;
    int32_t start = kBankHeaderSize;
    // A chunk opening with the tag carries a 4-byte version behind it, and both are skipped. A
    // chunk without the tag is read from offset 160.
    if (n >= 4 && std::memcmp(data + kBankHeaderSize, kChunkTag, 4) == 0) {
      if (n < 8) return false;
      start += 8;
    }
    StateChunk chunk;
    // The file is copied up to the end of the chunk so that positions in the chunk equal offsets
    // in the file.
    if (!chunk.PutBytes(data, kBankHeaderSize + n)) return false;
    if (ReadAllPresets(chunk, start) < 0) return false;
    NotifyHostPresetChanged();
    return true;
  }
  if (std::memcmp(data + 8, kMagicFxBk, 4) != 0) return false;

  // Every record is checked before any is applied, so a damaged bank changes nothing.
  const int32_t count = ReadBE32(data + 24);
  const int32_t current = ReadBE32(data + 28);
  const int64_t recordSize = kProgramHeaderSize - 4 + int64_t(NParams()) * 4;
  // The record count is clamped to 0..slot count. Extra records in the file are ignored, and slots
  // beyond the count keep their contents.
  const int records = count < mPresets.GetSize() ? (count < 0 ? 0 : count) : mPresets.GetSize();
  for (int r = 0; r < records; ++r) {
    // With 10 parameters, recordSize is 56 + 40 = 96, so record 2 starts at 156 + 192 = 348.
    const int64_t at = kBankHeaderSize - 4 + r * recordSize;
    if (at + recordSize > size) return false;
    const uint8_t* rec = data + at;
    if (std::memcmp(rec, kMagicCcnK, 4) != 0 || std::memcmp(rec + 8, kMagicFxCk, 4) != 0 ||
        ReadBE32(rec + 12) != kFormatVersion || ReadBE32(rec + 24) != NParams() ||
        !NormalisedFloats(rec + kProgramHeaderSize - 4, NParams())) {
      return false;
    }
  }
  // Each record is applied through the plug-in: its slot is recalled, the parameters are set from
  // the floats, and the resulting state is stored back into the slot. The name is set only when
  // that store succeeds.
  for (int r = 0; r < records; ++r) {
    const uint8_t* rec = data + kBankHeaderSize - 4 + r * recordSize;
    RecallPreset(r);
    SetParamsFromFloats(rec + kProgramHeaderSize - 4, NParams());
    // The extra zeroed byte terminates a name that fills all 28 bytes.
    char name[kNameSize + 1] = {};
    std::memcpy(name, rec + kNameOffset, kNameSize);
    PresetSlot* slot = mPresets.Get(r);
    if (StoreCurrentState(*slot)) slot->SetName(name);
    slot->initialised = true;
  }
  RecallPreset(current);
  NotifyHostPresetChanged();
  return true;
}

namespace {

// Booleans print as true or false around 0.5, integers and enums are truncated by int(), and other
// values take six decimals, so 0.25 prints as "0.250000".
void AppendValueText(std::string& out, const IParam& p) {
  char text[64];
  const double v = p.Value();
  switch (p.GetKind()) {
    case IParam::kTypeBool: std::snprintf(text, sizeof(text), "%s", v >= 0.5 ? "true" : "false"); break;
    case IParam::kTypeInt:
    case IParam::kTypeEnum: std::snprintf(text, sizeof(text), "%d", int(v)); break;
    default: std::snprintf(text, sizeof(text), "%.6f", v); break;
  }
  out += text;
}

// The text is appended; when the file cannot be opened, it is dropped without notice.
void AppendToFile(const char* path, const std::string& text) {
  FILE* f = OpenFileUtf8(path, "a");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace

// Appends one source line, MakePreset("name", v1, v2, ...);, with the current preset's name as it
// stands and each parameter's current value.
void IPluginBase::DumpMakePreset(const char* path) {
  std::string text = "MakePreset(\"";
  text += PresetNameAt(CurrentPresetIdx());
  text += "\"";
  for (int i = 0; i < NParams(); ++i) {
    text += ", ";
    AppendValueText(text, *GetParam(i));
  }
  text += ");\n";
  AppendToFile(path, text);
}

// The head is cut to what fits in 400 bytes. Each parameter goes on its own line as identifier and
// value; a null array or entry gives an empty identifier.
void IPluginBase::DumpMakePresetFromNamedParams(const char* path, const char* const* paramIdentifiers) {
  char head[400];
  std::snprintf(head, sizeof(head), "  MakePresetFromNamedParams(\"%s\", %d", PresetNameAt(CurrentPresetIdx()),
                NParams());
  std::string text = head;
  for (int i = 0; i < NParams(); ++i) {
    text += ",\n    ";
    text += (paramIdentifiers && paramIdentifiers[i]) ? paramIdentifiers[i] : "";
    text += ", ";
    AppendValueText(text, *GetParam(i));
  }
  text += ");\n";
  AppendToFile(path, text);
}

// Appends the current slot's stored state as base64, followed by its byte size; a missing slot
// gives size 0.
void IPluginBase::DumpMakePresetFromBlob(const char* path) {
  const PresetSlot* slot = mPresets.Get(CurrentPresetIdx());
  const int32_t size = slot ? slot->state.Size() : 0;
  std::vector<char> base64(size_t(Base64EncodedSize(size)), '\0');
  EncodeBase64(slot ? slot->state.Data() : nullptr, base64.data(), size);
  std::string text = "MakePresetFromBlob(\"";
  text += PresetNameAt(CurrentPresetIdx());
  text += "\", \"";
  text += base64.data();
  char tail[32];
  std::snprintf(tail, sizeof(tail), "\", %i);\n", int(size));
  text += tail;
  AppendToFile(path, text);
}

}  // namespace fx

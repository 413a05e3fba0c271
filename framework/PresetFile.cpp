// ".fxp" program files: the current preset as a file, in its chunk form (the plug-in's whole state) or its
// parameter form (one normalised value per parameter). Header numbers are big-endian.
#include <cstring>
#include <vector>

#include "FileUtf8.h"
#include "IPluginBase.h"
#include "PresetFileFormat.h"

namespace fx {

// The 56-byte header holds the magics, version 1, the id, the plug-in version, the parameter count
// and the 28-byte name. The chunk form then adds the chunk size at offset 56 and, from offset 60,
// the tag, its little-endian version and WriteStateChunk's output. The parameter form instead puts
// the normalised floats at offset 56.
bool IPluginBase::MakeProgramFileData(StateChunk& out) {
  using namespace fxp;
  const PresetSlot* current = mPresets.Get(CurrentPresetIdx());
  const char* name = current ? current->name : "";
  const bool chunkForm = mStateChunks;

  StateChunk chunk;
  if (chunkForm) {
    bool ok = chunk.PutBytes(kChunkTag, 4);
    ok = ok && PutLE32(chunk, kChunkTagVersion);
    if (!ok || !WriteStateChunk(chunk)) return false;
  }

  bool ok = out.PutBytes(kMagicCcnK, 4);
  // In the chunk form this is the file's whole length: a 200-byte chunk gives 260.
  ok = ok && PutBE32(out, chunkForm ? chunk.Size() + kProgramHeaderSize : 0);
  ok = ok && out.PutBytes(chunkForm ? kMagicFPCh : kMagicFxCk, 4);
  ok = ok && PutBE32(out, kFormatVersion);
  ok = ok && PutBE32(out, mUniqueId);
  ok = ok && PutBE32(out, PluginVersion(true));
  ok = ok && PutBE32(out, NParams());
  ok = ok && PutName(out, name);
  if (chunkForm) {
    ok = ok && PutBE32(out, chunk.Size());
    ok = ok && out.PutBytes(chunk.Data(), chunk.Size());
  } else {
    // These are the plug-in's live parameter values, not the current slot's stored state.
    for (int i = 0; ok && i < NParams(); ++i) ok = PutBEFloat(out, float(GetParam(i)->GetNormalized()));
  }
  return ok;
}

bool IPluginBase::ExportProgramFile(const char* path) {
  if (!path || path[0] == '\0') return false;
  StateChunk data;
  if (!MakeProgramFileData(data)) return false;
  return WriteFileReplacing(path, data.Data(), size_t(data.Size()));
}

bool IPluginBase::ImportProgramFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kMaxStateBytes, bytes)) return false;
  return ImportProgramFileData(bytes.data(), int64_t(bytes.size()));
}

// The count is also capped by NParams. The floats lie 4 bytes apart.
void IPluginBase::SetParamsFromFloats(const uint8_t* bigEndianFloats, int count) {
  for (int i = 0; i < count && i < NParams(); ++i)
    GetParam(i)->SetNormalized(double(fxp::ReadBEFloat(bigEndianFloats + 4 * i)));
}

bool IPluginBase::ImportProgramFileData(const uint8_t* data, int64_t size) {
  using namespace fxp;
  // 20 bytes reach through the unique id at offset 16, which is all this check reads.
  if (!data || size < kMinProgramSize || size > kMaxStateBytes) return false;
  if (std::memcmp(data, kMagicCcnK, 4) != 0 || ReadBE32(data + 12) != kFormatVersion ||
      ReadBE32(data + 16) != mUniqueId) {
    return false;
  }

  char name[kNameSize + 1] = {};
  // A file too short to hold the whole name leaves it empty, and the current slot then keeps its
  // old name.
  if (size >= kProgramHeaderSize - 4) std::memcpy(name, data + kNameOffset, kNameSize);

  if (std::memcmp(data + 8, kMagicFPCh, 4) == 0 && mStateChunks) {
    // The chunk must be there in full: a file cut short is refused rather than half read.
    if (size < kProgramHeaderSize) return false;
    const int32_t n = ReadBE32(data + kProgramHeaderSize - 4);
    if (n < 0 || kProgramHeaderSize + int64_t(n) > size) return false;
    int32_t start = kProgramHeaderSize;
    // The tag and its 4-byte version are skipped, as in a bank. A chunk without the tag is read
    // from offset 60.
    if (n >= 4 && std::memcmp(data + kProgramHeaderSize, kChunkTag, 4) == 0) {
      if (n < 8) return false;
      start = kProgramHeaderSize + 8;
    }
    // The reader sees the file up to the end of the chunk, at the positions the file gives.
    StateChunk chunk;
    if (!chunk.PutBytes(data, kProgramHeaderSize + n)) return false;
    // A result below 1 is failure. Unlike the bank reader, the end position is not compared with
    // the chunk's end.
    if (ReadStateChunk(chunk, start) < 1) return false;
    // The loaded state is stored into the current slot, which is renamed only when the file has a
    // name.
    if (PresetSlot* slot = mPresets.Get(CurrentPresetIdx())) {
      if (StoreCurrentState(*slot) && name[0] != '\0') slot->SetName(name);
    }
    RecallPreset(CurrentPresetIdx());
  } else if (std::memcmp(data + 8, kMagicFxCk, 4) == 0) {
    // The parameter form needs 56 + 4 × NParams bytes, and every value must lie in 0..1 before any
    // is applied.
    if (size < kProgramHeaderSize - 4 + int64_t(NParams()) * 4) return false;
    if (!NormalisedFloats(data + kProgramHeaderSize - 4, NParams())) return false;
    SetParamsFromFloats(data + kProgramHeaderSize - 4, NParams());
    // An empty name is passed as null.
    RewriteCurrentPreset(name[0] != '\0' ? name : nullptr);
    RecallPreset(CurrentPresetIdx());
  } else {
    // An unknown magic ends here, and so does a chunk-form file for a plug-in without state
    // chunks.
    return false;
  }
  NotifyHostPresetChanged();
  return true;
}

}  // namespace fx

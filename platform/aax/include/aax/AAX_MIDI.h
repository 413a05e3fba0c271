#pragma once
// A MIDI node of the render record: the packets it delivers for this call, the packets the plug-in posts
// back, and, for the transport node, the transport.
#include "AAX_Errors.h"
#include "AAX_Transport.h"
#include "AAX_Types.h"

class AAX_IMIDINode {
 public:
  virtual ~AAX_IMIDINode() = default;
  // Never null; an empty stream when nothing arrived.
  virtual AAX_CMidiStream* GetNodeBuffer() = 0;
  virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
  // Only the transport node has one; null elsewhere.
  virtual AAX_ITransport* GetTransport() = 0;
};

#pragma once
// Sends the data packets that depend on parameters to the render record when those parameters change.
// Effects that register no packets still mark parameters dirty; that then costs nothing.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AAX_Controller.h"

class AAX_CPacketDispatcher {
 public:
  using PacketProc = AAX_Result (*)(void* context, const char* parameterId, std::vector<uint8_t>& packet);

  void Initialize(AAX_IController* controller) { mController = controller; }
  // The packet for field is rebuilt by proc whenever parameterId is marked dirty.
  void RegisterPacket(const char* parameterId, AAX_CFieldIndex field, PacketProc proc, void* context);
  AAX_Result SetDirty(const char* parameterId, bool dirty = true);
  // Posts every dirty packet through the controller.
  AAX_Result Dispatch();

 private:
  struct Packet {
    AAX_CFieldIndex field;
    PacketProc proc;
    void* context;
    bool dirty = true;
  };
  AAX_IController* mController = nullptr;
  std::multimap<std::string, Packet> mPackets;
};

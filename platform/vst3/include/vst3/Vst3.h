#pragma once
// Every interface family of the VST 3 layer.
#include <vst3/AudioProcessor.h>
#include <vst3/ChannelContext.h>
#include <vst3/Component.h>
#include <vst3/EditController.h>
#include <vst3/Events.h>
#include <vst3/Factory.h>
#include <vst3/HostApplication.h>
#include <vst3/Message.h>
#include <vst3/ParameterChanges.h>
#include <vst3/Stream.h>
#include <vst3/Types.h>
#include <vst3/UnitInfo.h>
#include <vst3/Unknown.h>
#include <vst3/View.h>

#pragma once

#include "GrowString.h"

// The macOS members of the folder family beyond Folders.h: bundles looked up by identifier, resources
// inside a bundle or in a shared folder, and facts about the process. Texts are UTF-8; nothing creates a
// folder or reports failure.
namespace fx {

// The user's music folder.
void MusicFolder(GrowString& out);
// The container folder of a security application group.
void AppGroupContainerFolder(GrowString& out, const char* groupId);
// The executable of the bundle with that identifier; out unchanged when there is no such bundle or path.
void BundleExecutablePath(GrowString& out, const char* bundleId);
// The folder that holds the bundle with that identifier, with a trailing "/"; out unchanged when none.
void PluginBundleFolder(GrowString& out, const char* bundleId);
// The resource folder of the bundle with that identifier; "" when there is no such bundle.
void BundleResourceFolder(GrowString& out, const char* bundleId);

// name (its directories included) with extension type inside the bundle's resources; out is the path
// when the file exists, "" otherwise. The name's extension must equal type, ignoring case.
bool LocateBundleResource(const char* name, const char* type, GrowString& out, const char* bundleId);
// name's file in music/<subFolder>/Resources; out is the path when it exists, "" otherwise.
bool LocateSharedResource(const char* name, const char* type, GrowString& out, const char* subFolder);
// The bundle's resources, then the shared folder, then name as a path of its own: 1 when found (out holds
// the path), 0 otherwise.
int LocateResource(const char* name, const char* type, GrowString& out, const char* bundleId, const char* subFolder);

// The main bundle is an audio-unit app extension (its identifier contains "AUv3").
bool IsAuv3Extension();
// The process runs in an app sandbox (its home folder is a container).
bool IsSandboxed();
// The process is an XPC service (its name contains "XPC").
bool IsXpcProcess();

}  // namespace fx

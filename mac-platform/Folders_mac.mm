// Folders on macOS from Foundation's search paths, home folder, bundles and file manager. A nil answer
// from Foundation counts as "". Calls that may leave autoreleased objects behind run in their own pool:
// the settings folder is also asked for on the instance-creating thread, which may have none.
#import <Foundation/Foundation.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "Folders.h"
#include "MacFolders.h"

namespace fx {
namespace {

const char* Utf8(NSString* text) {
  const char* s = text ? [text UTF8String] : nullptr;
  return s ? s : "";
}

NSString* NS(const char* text) { return [NSString stringWithUTF8String:text ? text : ""]; }

// The first search path of directory in domain, tilde expanded; "" when Foundation has none.
void FirstSearchPath(GrowString& out, NSSearchPathDirectory directory, NSSearchPathDomainMask domain) {
  @autoreleasepool {
    NSArray* paths = NSSearchPathForDirectoriesInDomains(directory, domain, YES);
    NSString* first = [paths count] ? [paths objectAtIndex:0] : nil;
    out.Set(Utf8([first stringByExpandingTildeInPath]));
  }
}

NSBundle* BundleWithId(const char* bundleId) {
  return bundleId && bundleId[0] ? [NSBundle bundleWithIdentifier:NS(bundleId)] : nil;
}

// The text after the last "." (the whole name when it has none).
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  return b && [NS(a.c_str()) caseInsensitiveCompare:NS(b)] == NSOrderedSame;
}

bool FileExists(NSString* path) { return path && [[NSFileManager defaultManager] fileExistsAtPath:path]; }

// The folder of a file path with its trailing "/"; "" when it has none.
void FolderOf(const char* path, GrowString& out) {
  const std::string p = path ? path : "";
  const size_t slash = p.size() < 2 ? std::string::npos : p.find_last_of('/', p.size() - 2);
  out.Set(slash == std::string::npos ? "" : p.substr(0, slash + 1).c_str());
}

}  // namespace

void DesktopFolder(GrowString& out) { FirstSearchPath(out, NSDesktopDirectory, NSUserDomainMask); }

void SettingsFolder(GrowString& out, const char* pluginName) {
  FirstSearchPath(out, NSApplicationSupportDirectory, NSUserDomainMask);
  out.AppendPrintf(1024, "/%s", pluginName ? pluginName : "");
}

void BrowserCacheFolder(GrowString& out) {
  FirstSearchPath(out, NSCachesDirectory, NSUserDomainMask);
  out.Append("/Tarnel/WebViewCache");
}

// Views on macOS are measured in points; the system scales them to the display itself.
float WindowScaleFactor(void*) { return 1.0f; }

void UserHomeFolder(GrowString& out) {
  @autoreleasepool {
    out.Set(Utf8(NSHomeDirectory()));
  }
}

void AppSupportFolder(GrowString& out, bool system) {
  FirstSearchPath(out, NSApplicationSupportDirectory, system ? NSSystemDomainMask : NSUserDomainMask);
}

void Vst3PresetFolder(GrowString& out, const char* maker, const char* plugin, bool system) {
  GrowString library;
  FirstSearchPath(library, NSLibraryDirectory, system ? NSLocalDomainMask : NSUserDomainMask);
  out.Printf(1024, "%s/Audio/Presets/%s/%s/", library.Get(), maker ? maker : "", plugin ? plugin : "");
}

void ModuleFolder(void* module, GrowString& out) {
  if (!module) {
    @autoreleasepool {
      FolderOf(Utf8([[NSBundle mainBundle] executablePath]), out);
    }
    return;
  }
  Dl_info info;
  if (dladdr(module, &info) == 0 || !info.dli_fname) {
    out.Set("");
    return;
  }
  char* resolved = realpath(info.dli_fname, nullptr);
  FolderOf(resolved ? resolved : info.dli_fname, out);
  std::free(resolved);
}

void HostFolder(GrowString& out) { ModuleFolder(nullptr, out); }

void PluginFolder(GrowString& out, void* module) {
  ModuleFolder(module ? module : reinterpret_cast<void*>(&PluginFolder), out);
}

void MusicFolder(GrowString& out) { FirstSearchPath(out, NSMusicDirectory, NSUserDomainMask); }

void AppGroupContainerFolder(GrowString& out, const char* groupId) {
  @autoreleasepool {
    NSURL* url = [[NSFileManager defaultManager] containerURLForSecurityApplicationGroupIdentifier:NS(groupId)];
    out.Set(Utf8([url path]));
  }
}

void BundleExecutablePath(GrowString& out, const char* bundleId) {
  @autoreleasepool {
    NSString* path = [BundleWithId(bundleId) executablePath];
    if (path) out.Set(Utf8(path));
  }
}

void PluginBundleFolder(GrowString& out, const char* bundleId) {
  @autoreleasepool {
    NSBundle* bundle = BundleWithId(bundleId);
    if (bundle) {
      out.Set(Utf8([[bundle bundlePath] stringByDeletingLastPathComponent]));
      out.Append("/");
    }
  }
}

void BundleResourceFolder(GrowString& out, const char* bundleId) {
  @autoreleasepool {
    out.Set(Utf8([BundleWithId(bundleId) resourcePath]));
  }
}

bool LocateBundleResource(const char* name, const char* type, GrowString& out, const char* bundleId) {
  @autoreleasepool {
    const std::string n = name ? name : "";
    const bool matched = SameIgnoringCase(ExtensionOf(n), type);
    const bool auv3 = IsAuv3Extension();
    NSBundle* bundle = BundleWithId(bundleId);
    const std::string filePart = WithoutExtension(n);
    if (matched && bundle && !filePart.empty()) {
      NSString* base =
          auv3 ? [[[[bundle bundlePath] stringByDeletingLastPathComponent] stringByDeletingLastPathComponent]
                     stringByAppendingString:@"/Resources/"]
               : [[bundle resourcePath] stringByAppendingString:@"/"];
      NSString* path = [[[base stringByAppendingString:NS(filePart.c_str())] stringByAppendingString:@"."]
          stringByAppendingString:NS(type)];
      if (FileExists(path)) {
        out.Set(Utf8(path));
        return true;
      }
    }
    out.Set("");
    return false;
  }
}

bool LocateSharedResource(const char* name, const char* type, GrowString& out, const char* subFolder) {
  @autoreleasepool {
    const std::string n = name ? name : "";
    NSString* fileName = [[NS(n.c_str()) lastPathComponent] stringByDeletingPathExtension];
    if (SameIgnoringCase(ExtensionOf(n), type) && [fileName length] && subFolder && subFolder[0]) {
      GrowString music;
      MusicFolder(music);
      NSString* path = [[[[NS(music.Get()) stringByAppendingPathComponent:NS(subFolder)]
          stringByAppendingPathComponent:@"Resources"] stringByAppendingPathComponent:fileName]
          stringByAppendingPathExtension:NS(type)];
      if (FileExists(path)) {
        out.Set(Utf8(path));
        return true;
      }
    }
    out.Set("");
    return false;
  }
}

int LocateResource(const char* name, const char* type, GrowString& out, const char* bundleId, const char* subFolder) {
  if (!name || !name[0]) return 0;
  if (LocateBundleResource(name, type, out, bundleId) || LocateSharedResource(name, type, out, subFolder)) return 1;
  @autoreleasepool {
    if (FileExists(NS(name))) {
      out.Set(name);
      return 1;
    }
  }
  return 0;
}

bool IsAuv3Extension() {
  @autoreleasepool {
    NSString* identifier = [[NSBundle mainBundle] bundleIdentifier];
    return identifier && [identifier rangeOfString:@"AUv3"].location != NSNotFound;
  }
}

bool IsSandboxed() {
  @autoreleasepool {
    return [NSHomeDirectory() rangeOfString:@"Library/Containers/"].location != NSNotFound;
  }
}

bool IsXpcProcess() {
  @autoreleasepool {
    return [[[NSProcessInfo processInfo] processName] rangeOfString:@"XPC"].location != NSNotFound;
  }
}

}  // namespace fx

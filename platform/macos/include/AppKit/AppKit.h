// GNUstep's AppKit with the declarations it lacks that the platform layer uses: the view's tracking-area
// and context-menu calls (implemented by the WKWebView stand-in, the only view they are sent to) and the
// menu item's identifier.
#pragma once

#import <Foundation/Foundation.h>
#include_next <AppKit/AppKit.h>

@interface NSView (TpTrackingAreas)
- (NSArray*)trackingAreas;
- (void)addTrackingArea:(NSTrackingArea*)trackingArea;
- (void)removeTrackingArea:(NSTrackingArea*)trackingArea;
- (void)updateTrackingAreas;
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event;
- (void)didCloseMenu:(NSMenu*)menu withEvent:(NSEvent*)event;
@end

@interface NSMenuItem (TpIdentifier)
- (NSString*)identifier;
- (void)setIdentifier:(NSString*)identifier;
@end

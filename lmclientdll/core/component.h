// Hosted components: a field of type COMP (COMPONENT) shows a component that
// an outside component-host library creates inside the field's control
// window. The library, "vexnet-<platform>.so", is bound by name at the first
// component shown (beside the client's executable, else by the system's
// search rules) and given five callbacks; it is never unbound.
//
// The field's arrays: array 0 the component's name, array 1 property items
// ("name=value"), array 2 event items ("event=key"); a fourth is refused
// (524). Shown, the properties are set and the events bound; read back after
// input, every property item gets its current value (or array 0 the names
// the component lists). The runtime also sets and gets properties and
// invokes methods directly (VEX_PROPERTY_CALL, VEX_INVOKE_CALL: GET$, SET$,
// INVOKE$).
//
// Invariants:
//  1. A component id is 0 until the library created the component, then a
//     value of one client-wide counter (1, 2, ...); ids are never reused.
//  2. Every live component control has one record here, in creation order;
//     the record goes when its control is removed (componentRemoved).
//  3. The library is bound at most once; a failed binding shows the "Dll load
//     failure" box until it succeeds or the user aborts the session (99).
#pragma once

#include "multidata.h"
#include "remote.h"

#include <cstdint>
#include <string>

namespace lmclient {

struct ScreenControl;

// Error numbers of the component requests.
constexpr int COMPONENT_NUMERIC_ITEMS = 2, COMPONENT_NO_ROOM = 58, COMPONENT_TOO_MANY_ARRAYS = 524,
              COMPONENT_NOT_FOUND = 528, COMPONENT_NO_VALUE = 530;

// The component-host library's file name: "vexnet-<platform>.so".
std::string componentLibraryName();
// Binds the library when not done yet (with the failure box): true when bound.
bool ensureComponentLibrary();

// The multi-data side of a component control (a record per live control).
MultiDataControl* componentOf(ScreenControl& control);
// The independent mark of the field option INDEPENDENT.
void setComponentIndependent(ScreenControl& control, bool independent);
// A component control leaves (its library component stays as the library
// keeps it; the id is not reused).
void componentRemoved(ScreenControl& control);
// The component's window changed its size in pixels (componentSizeChanged).
void componentSizeChanged(ScreenControl& control, int width, int height);
// The field of the component becomes current: the component takes the focus.
void focusComponent(ScreenControl& control);
// The id of a control's component (0: not created).
int32_t componentId(const ScreenControl& control);

// VEX_PROPERTY_CALL and VEX_INVOKE_CALL.
void vexPropertyHandler(const RemoteArgs& args);
void vexInvokeHandler(const RemoteArgs& args);
// The bodies: position "[#window,]row,column", property "name[=value]".
int32_t vexProperty(const std::string& position, const std::string& property, bool get, std::string& result);

#ifdef LM_TEST_HOOKS
// Tests: forget the library (released) and the counter.
void resetComponentsForTest();
// Tests: the folder searched first for the library (default: the client's
// executable folder).
void setComponentLibraryFolderForTest(const std::string& folder);
#endif

}  // namespace lmclient

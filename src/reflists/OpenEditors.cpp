/*
 * Tears down the location, category and insurance editor windows one after another through the
 * platform's per-class instances.
 */
#include "reflists/OpenEditors.h"

#include "platform/Window.h"
#include "reflists/CategoryDef.h"
#include "reflists/LocationDef.h"
#include "reflists/PolicyDef.h"

namespace reflists {

void closeOpenEditors() {
  platform::destroyInstance<LocationDef>();
  platform::destroyInstance<CategoryDef>();
  platform::destroyInstance<PolicyDef>();
}

}  // namespace reflists

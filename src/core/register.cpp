#include "core/register.h"

namespace sb {

std::string registerKinds() {
  eng::Kinds& all = eng::kinds();
  static bool registered = false;
  if (registered) return all.resolve();
  registered = true;
  registerCoreKinds(all);
  registerPlayerKinds(all);
  registerCollectibleKinds(all);
  registerHazardKinds(all);
  registerMenuKinds(all);
  registerServiceKinds(all);
  return all.resolve();
}

}  // namespace sb

#include "core/register.h"

namespace sb {

std::string registerKinds() {
  eng::Kinds& all = eng::kinds();
  if (all.resolved()) return "";
  registerCoreKinds(all);
  registerPlayerKinds(all);
  registerCollectibleKinds(all);
  registerHazardKinds(all);
  registerMenuKinds(all);
  registerServiceKinds(all);
  return all.resolve();
}

}  // namespace sb

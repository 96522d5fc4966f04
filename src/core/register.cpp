/*
 * Fills the catalogue family by family, links the kinds, then compares registered names with the
 * constants in both directions. The first error text ends the work.
 */
#include "core/register.h"

#include "core/kind_names.h"

namespace sb {

std::string registerKinds(eng::Catalogue& into) {
  eng::Kinds& all = into.kinds;
  registerCoreKinds(all);
  registerPlayerKinds(all);
  registerCollectibleKinds(all);
  registerHazardKinds(all);
  registerMenuKinds(all);
  registerServiceKinds(all);
  // Linking waits until all families are in, since a kind may name one from another family.
  std::string error = into.resolveKinds();
  if (!error.empty()) return error;
  return checkKindNames(all);
}

std::string checkKindNames(const eng::Kinds& all) {
  for (const eng::KindRef* kind : k::kAll) {
    if (all.id(kind->name()) == eng::kNone) return std::string("kind ") + kind->name() + " is named but not registered";
  }
  // The reverse direction: a registered kind that matches no constant.
  for (eng::KindId id = 0; id < all.size(); ++id) {
    const std::string& name = all.info(id).name;
    bool named = false;
    for (const eng::KindRef* kind : k::kAll) named = named || name == kind->name();
    if (!named) return "kind " + name + " is registered without a constant in core/kind_names.h";
  }
  return "";
}

}  // namespace sb

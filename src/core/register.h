// Registers every kind of the game in a catalogue.
#pragma once

#include "engine/catalogue.h"

namespace sb {

// All families into `into` (its assets loaded), then links parents, sprites
// and contacts. Returns an error text, or "".
std::string registerKinds(eng::Catalogue& into);
// Every constant of core/kind_names.h names a kind of `all`, and every kind of
// `all` has one. Returns an error text naming the first that does not, or "".
std::string checkKindNames(const eng::Kinds& all);

void registerCoreKinds(eng::Kinds& kinds);
void registerPlayerKinds(eng::Kinds& kinds);
void registerCollectibleKinds(eng::Kinds& kinds);
void registerHazardKinds(eng::Kinds& kinds);
void registerMenuKinds(eng::Kinds& kinds);
void registerServiceKinds(eng::Kinds& kinds);
void registerPowerupKinds(eng::Kinds& kinds);  // called by registerPlayerKinds

}  // namespace sb

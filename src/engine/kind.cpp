/*
 * Stores the registered kinds and turns the names they give into ids, sprites, family lists and
 * flat contact lists. An id is a position in kinds_, so kinds are only appended. The passes of
 * resolve build on one another: names, parents and sprites, ancestors, descendants, contacts. It
 * returns at the first problem, and resolved_ is set only after the last pass.
 */
#include "engine/kind.h"

#include <unordered_map>

#include "engine/assets.h"

namespace eng {

// Before resolve has run, ancestors holds just the kind itself, so only its own id matches.
bool KindInfo::isA(KindId other) const {
  if (other < 0) return false;
  for (KindId k : ancestors) {
    if (k == other) return true;
  }
  return false;
}

KindId Kinds::addInfo(KindInfo info) {
  info.id = static_cast<KindId>(kinds_.size());
  info.ancestors = {info.id};
  kinds_.push_back(std::move(info));
  resolved_ = false;
  // A new stamp makes every KindRef look its name up again, including one cached as unknown.
  stamp_ = newStamp();
  return kinds_.back().id;
}

KindId Kinds::id(std::string_view name) const {
  for (const KindInfo& k : kinds_) {
    if (k.name == name) return k.id;
  }
  return kNone;
}

std::string Kinds::resolve(const Assets& assets) {
  std::unordered_map<std::string, KindId> byName;
  for (const KindInfo& k : kinds_) {
    if (!byName.emplace(k.name, k.id).second) return "kind " + k.name + " is registered twice";
  }
  for (KindInfo& k : kinds_) {
    k.parent = kNone;
    if (!k.parentName.empty()) {
      auto it = byName.find(k.parentName);
      if (it == byName.end()) return "kind " + k.name + " names an unknown parent " + k.parentName;
      k.parent = it->second;
    }
    k.sprite = kNone;
    if (!k.spriteName.empty()) {
      k.sprite = assets.spriteId(k.spriteName);
      if (k.sprite == kNone) return "kind " + k.name + " names a missing sprite " + k.spriteName;
    }
  }
  // A parent chain must end: no kind may be its own ancestor.
  for (KindInfo& k : kinds_) {
    k.ancestors = {k.id};
    for (KindId p = k.parent; p >= 0; p = kinds_[static_cast<std::size_t>(p)].parent) {
      // The length check ends a loop: with two kinds that are each other's parent, the list
      // reaches three entries and the next step reports it.
      if (static_cast<int>(k.ancestors.size()) > size()) return "kind " + k.name + " is its own ancestor";
      k.ancestors.push_back(p);
    }
  }
  // isA reads ancestors, so this needs the whole pass above to be finished.
  for (KindInfo& k : kinds_) {
    k.descendants.clear();
    for (const KindInfo& d : kinds_) {
      if (d.isA(k.id)) k.descendants.push_back(d.id);
    }
  }
  // Contacts: the parent's first, each replaced by the kind's own for the same partner.
  for (KindInfo& k : kinds_) {
    std::vector<KindId> chain;
    // Inserting at the front puts the root first, so that later, more derived kinds override.
    for (KindId p = k.id; p >= 0; p = kinds_[static_cast<std::size_t>(p)].parent) chain.insert(chain.begin(), p);
    k.contacts.clear();
    for (KindId c : chain) {
      Contacts own;
      // A class that inherits contacts() reports its parent's entries again, which just replace
      // themselves.
      kinds_[static_cast<std::size_t>(c)].behaviour->contacts(own);
      for (const Contacts::Entry& entry : own.entries()) {
        // Looked up here, not through the constant: it names a kind of this registry.
        auto partner = byName.find(entry.with->name());
        if (partner == byName.end()) {
          return "kind " + k.name + " has a contact with an unknown kind " + entry.with->name();
        }
        const KindId with = partner->second;
        bool replaced = false;
        for (auto& existing : k.contacts) {
          if (existing.with == with) {
            // Replacing keeps the inherited place: X, Y from the parent and Y, Z from the child
            // give X, the child's Y, Z.
            existing.fn = entry.fn;
            replaced = true;
          }
        }
        if (!replaced) k.contacts.push_back({with, entry.fn});
      }
    }
  }
  resolved_ = true;
  return "";
}

}  // namespace eng

// The collectibles: shards of every kind and the soul scope.
#include "core/register.h"
#include "collectibles/shards.h"
#include "collectibles/soul_scope.h"

namespace sb {

void registerCollectibleKinds(eng::Kinds& kinds) {
  kinds.add<Shard>("oShard", {.sprite = "sShard", .depth = -3});
  kinds.add<GoldShard>("oGoldShard", {.sprite = "sGoldShard", .depth = -3});
  kinds.add<ShardTemporary>("oShardTemporary", {.sprite = "sShardTemporary", .depth = -8});
  kinds.add<ExplosionShard>("oExplosionShard", {.sprite = "sExplosionShard", .depth = -3});
  kinds.add<SoulScope>("oSoulScope", {.sprite = "sSoulScope", .depth = -3});
}

}  // namespace sb

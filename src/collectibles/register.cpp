// The collectibles: shards of every kind and the soul scope.
#include "core/register.h"
#include "collectibles/shards.h"
#include "collectibles/soul_scope.h"
#include "core/kind_names.h"

namespace sb {

// Ties each kind to its behaviour class, sprite and starting depth. That depth may not last: Shard
// and SoulScope set -3 again on creation, then -8 when a room starts.
void registerCollectibleKinds(eng::Kinds& kinds) {
  kinds.add<Shard>(k::oShard, {.sprite = "sShard", .depth = -3});
  kinds.add<GoldShard>(k::oGoldShard, {.sprite = "sGoldShard", .depth = -3});
  kinds.add<ShardTemporary>(k::oShardTemporary, {.sprite = "sShardTemporary", .depth = -8});
  kinds.add<ExplosionShard>(k::oExplosionShard, {.sprite = "sExplosionShard", .depth = -3});
  kinds.add<SoulScope>(k::oSoulScope, {.sprite = "sSoulScope", .depth = -3});
}

}  // namespace sb

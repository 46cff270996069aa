// Kept apart from the table class so that code using the class alone (tests
// over fixture tables) does not link in the application's whole front end.
#include "config/embedded_table.hpp"

namespace kavu {

std::unique_ptr<fw::AssetProvider> make_embedded_table() {
  return std::make_unique<EmbeddedAssetTable>(app_embedded_table());
}

}  // namespace kavu

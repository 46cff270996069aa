#include "fw/invoke.hpp"

#include <atomic>

namespace fw {

struct Responder::Slot {
  Sink sink;
  std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : slot_(std::make_shared<Slot>()) { slot_->sink = std::move(sink); }

void Responder::answer(Outcome outcome) const {
  if (slot_->answered.exchange(true)) return;
  if (slot_->sink) slot_->sink(std::move(outcome));
}

void Responder::resolve(Json value) const { answer({true, std::move(value), {}}); }
void Responder::resolve_bytes(Bytes bytes) const { answer({true, std::move(bytes), {}}); }
void Responder::resolve_text(JsonText text) const { answer({true, std::move(text), {}}); }
void Responder::reject(std::string text) const { answer({false, Json(), std::move(text)}); }
bool Responder::answered() const { return slot_->answered; }

}  // namespace fw

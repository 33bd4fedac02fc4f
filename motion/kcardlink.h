#pragma once

// Who holds a card's link open. Card 2 serves both the second motion manager
// and the height controller: neither may close it under the other.
namespace cardlink {

// One more holder of card's link.
void hold(int card);
// One holder fewer; never below 0.
void release(int card);
// The holders of card's link now.
int holders(int card);

} // namespace cardlink

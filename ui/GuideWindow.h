// The guide window: one utility window with the drawn header and the formatted guide text,
// made on the first message and reused for every later one.
#ifndef LUMBRA_UI_GUIDE_WINDOW_H
#define LUMBRA_UI_GUIDE_WINDOW_H

#include "plugin/help/GuideMessage.h"

namespace lumbra::ui {

// Shows the message's title and text, scrolled to the top, and raises the window. The first
// message makes the window and fixes its icon; later ones replace title and text only.
void showGuide(const plugin::guide::Message& m);

}  // namespace lumbra::ui

#endif

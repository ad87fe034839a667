#pragma once

// The desktop clipboard's image for the page's paste handling. WebKitGTK hands a page no clipboard
// item for raw image data (a screenshot tool's copy), so a paste of a screenshot reaches the page
// with no image in it. While the desktop clipboard holds an image, a paste whose items hold none
// is held back and dispatched again with that image as its first item; when nothing on the page
// takes the image, the paste's text (if any) is inserted as the browser would have. A paste with
// no image on the desktop clipboard is left to the browser.

#include <webkit2/webkit2.h>

namespace halvorn {

// Sets up the bridge in `view`, whose page scripts `content` manages; before the view loads.
void bridge_clipboard_images(WebKitWebView* view, WebKitUserContentManager* content);

}

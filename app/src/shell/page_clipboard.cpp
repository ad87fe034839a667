/*
 * Lets the app's page paste images that sit on the desktop clipboard. bridge_clipboard_images
 * attaches a ClipboardWatch to the view, injects the paste script and registers a message handler
 * that can reply. Clipboard owner changes and page loads ask GTK for the clipboard's targets and
 * push a holds-image flag into the page. While the flag is set, the script intercepts a paste that
 * carries no image, asks the handler, and gets back base64 PNG or null. It then sends the paste
 * again with the file in it, or inserts the text.
 */
#include "shell/page_clipboard.h"
#include "shell/held_reply.h"

#include <halvorn/app/shell/gtk_shell.h>

#include <gtk/gtk.h>

#include <string>

namespace halvorn {

namespace {

// Must match the handler name that the script's postMessage uses and the detail of the signal
// connected below.
constexpr char const* CLIPBOARD_HANDLER = "halvornClipboard";

// Runs in the page before its own scripts, so its capture listener sees every paste first.
constexpr char const* PASTE_SCRIPT = R"js((() => {
  let desktopImage = false;
  window.__halvornDesktopImage = (held) => { desktopImage = held === true; };
  const pngFile = (b64) => {
    const raw = atob(b64);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return new File([bytes], 'clipboard.png', { type: 'image/png' });
  };
  window.addEventListener('paste', (e) => {
    if (!e.isTrusted || !desktopImage) return;
    const data = e.clipboardData;
    if (data && Array.from(data.items).some((item) => item.type.startsWith('image/'))) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const text = data ? data.getData('text/plain') : '';
    const target = e.target;
    const insertText = () => {
      if (text && target.isConnected && document.activeElement === target) document.execCommand('insertText', false, text);
    };
    window.webkit.messageHandlers.halvornClipboard.postMessage(null).then((b64) => {
      if (typeof b64 !== 'string' || !b64) return insertText();
      const transfer = new DataTransfer();
      transfer.items.add(pngFile(b64));
      if (text) transfer.setData('text/plain', text);
      const again = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true, composed: true });
      if (target.dispatchEvent(again)) insertText();
    }, insertText);
  }, true);
})();)js";

// The view's knowledge of the desktop clipboard; lives as long as the view.
struct ClipboardWatch {
    // The desktop's CLIPBOARD selection, not PRIMARY.
    GtkClipboard* clipboard = nullptr;
    // Last result of a targets query, sent to the page again on LOAD_FINISHED.
    bool holds_image = false;
};

ClipboardWatch* watch_of(WebKitWebView* view)
{
    return static_cast<ClipboardWatch*>(g_object_get_data(G_OBJECT(view), "halvorn-clipboard-watch"));
}

void tell_page(WebKitWebView* view, bool holds_image)
{
    // Other pages are never told, so their flag stays false and the script leaves their pastes
    // alone.
    if (!on_app_origin(webkit_web_view_get_uri(view)))
        return;
    // The guard copes with a page where the hook is not defined yet; with an image held the text
    // reads "void (window.__halvornDesktopImage && window.__halvornDesktopImage(true))".
    std::string script = std::string("void (window.__halvornDesktopImage && window.__halvornDesktopImage(")
        + (holds_image ? "true" : "false") + "))";
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A request's answer may come after the view is gone: it holds the view weakly.
GWeakRef* weak_view(WebKitWebView* view)
{
    // On the heap because it travels as callback data; take_view frees it.
    auto* ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, view);
    return ref;
}

WebKitWebView* take_view(GWeakRef* ref)
{
    // A strong reference or null; the caller unrefs a non-null view.
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(ref));
    g_weak_ref_clear(ref);
    g_free(ref);
    return view;
}

void targets_arrived(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data)
{
    WebKitWebView* view = take_view(static_cast<GWeakRef*>(data));
    if (!view)
        return;
    if (auto* watch = watch_of(view)) {
        // Null atoms, from a failed query, count as no image.
        watch->holds_image = atoms && gtk_targets_include_image(atoms, count, FALSE);
        tell_page(view, watch->holds_image);
    }
    // Drops the reference that take_view took.
    g_object_unref(view);
}

void look_at_clipboard(WebKitWebView* view)
{
    if (auto* watch = watch_of(view))
        gtk_clipboard_request_targets(watch->clipboard, targets_arrived, weak_view(view));
}

void clipboard_changed(GtkClipboard*, GdkEvent*, gpointer view)
{
    look_at_clipboard(WEBKIT_WEB_VIEW(view));
}

void page_loading(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    // A fresh page starts without the flag: looked up again as it starts, told again once its
    // scripts surely run.
    if (event == WEBKIT_LOAD_COMMITTED)
        look_at_clipboard(view);
    else if (event == WEBKIT_LOAD_FINISHED)
        if (auto* watch = watch_of(view))
            tell_page(view, watch->holds_image);
}

// ---- the page's request for the image ----

void reply_with_image(HeldReply* request, guchar const* png, gsize size)
{
    JSCValue* value = nullptr;
    if (png && size > 0) {
        gchar* b64 = g_base64_encode(png, size);
        value = jsc_value_new_string(request->context, b64);
        g_free(b64);
    } else {
        // Null makes the script fall back to inserting the text.
        value = jsc_value_new_null(request->context);
    }
    webkit_script_message_reply_return_value(request->reply, value);
    g_object_unref(value);
    // Ends the request and drops its reply and context references; each path from image_requested
    // reaches here exactly once.
    delete request;
}

// Any image format the desktop offers, handed on as PNG.
void image_arrived(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data)
{
    auto* request = static_cast<HeldReply*>(data);
    gchar* png = nullptr;
    gsize size = 0;
    // A missing or unencodable image becomes size 0, which answers null.
    if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr))
        size = 0;
    reply_with_image(request, reinterpret_cast<guchar const*>(png), size);
    g_free(png);
}

// A PNG as the screenshot tool made it: no decoding and encoding again.
void png_arrived(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data)
{
    auto* request = static_cast<HeldReply*>(data);
    // No selection reads as -1, so it takes the same fallback as empty data.
    gint const length = selection ? gtk_selection_data_get_length(selection) : -1;
    if (length > 0)
        return reply_with_image(request, gtk_selection_data_get_data(selection), static_cast<gsize>(length));
    // The request passes to image_arrived, which answers it.
    gtk_clipboard_request_image(clipboard, image_arrived, request);
}

gboolean image_requested(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer view)
{
    // Made for every message; reply_with_image frees it on every path.
    auto* request = new HeldReply(reply, message);
    auto* watch = watch_of(WEBKIT_WEB_VIEW(view));
    // Only the app's own page reads the desktop clipboard.
    if (!watch || !on_app_origin(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)))) {
        reply_with_image(request, nullptr, 0);
        return TRUE;
    }
    // Tries raw PNG first; png_arrived falls back to any image format.
    gtk_clipboard_request_contents(
        watch->clipboard, gdk_atom_intern_static_string("image/png"), png_arrived, request);
    return TRUE;
}

}

void bridge_clipboard_images(WebKitWebView* view, WebKitUserContentManager* content)
{
    // Owned by the view and deleted when the view is finalized.
    auto* watch = new ClipboardWatch { gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD) };
    g_object_set_data_full(G_OBJECT(view), "halvorn-clipboard-watch", watch,
        [](gpointer data) { delete static_cast<ClipboardWatch*>(data); });

    // Top frame only, at document start, before the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(PASTE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, CLIPBOARD_HANDLER, nullptr);
    auto const signal = std::string("script-message-with-reply-received::") + CLIPBOARD_HANDLER;
    // Connected as an object, so the handler is cut off when the view goes and never gets a dead
    // view.
    g_signal_connect_object(content, signal.c_str(), G_CALLBACK(image_requested), view, GConnectFlags(0));

    // Same for the clipboard, which outlives any view.
    g_signal_connect_object(watch->clipboard, "owner-change", G_CALLBACK(clipboard_changed), view, GConnectFlags(0));
    g_signal_connect(view, "load-changed", G_CALLBACK(page_loading), nullptr);
}

}

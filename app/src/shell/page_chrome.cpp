/*
 * Gives a WebKit view dialogs and a context menu that speak as the app. For each page dialog,
 * show_script_dialog builds a modal GTK message box and keeps a reference to WebKit's dialog, then
 * wires two handlers. The response handler writes the answer into that dialog and destroys the
 * box. The destroy handler then closes WebKit's dialog and drops the reference, which lets the
 * page's script go on. trim_context_menu cuts each menu down to its editing items and shows no
 * menu when none remain.
 */
#include "shell/page_chrome.h"

#include <gtk/gtk.h>

#include <vector>

namespace halvorn {

namespace {

// ---- script dialogs ----

GtkWidget* prompt_entry(GtkWidget* box)
{
    // Looks up the entry that show_script_dialog stored under this key; only prompt boxes have
    // one, and only the prompt case reads it.
    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), "halvorn-prompt-entry"));
}

// Any response other than OK, such as Cancel or closing the box, sets a confirm to false and
// leaves a prompt unanswered.
void dialog_answered(GtkDialog* box, gint response, gpointer data)
{
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    bool const ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Not setting a text answers null, as a cancelled prompt does.
        if (ok)
            webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(prompt_entry(GTK_WIDGET(box)))));
        break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        break;
    }
    // The answer has to be written first, because destroying the box fires dialog_gone, which
    // closes WebKit's dialog with whatever answer it holds by then.
    gtk_widget_destroy(GTK_WIDGET(box));
}

// Also when the window goes with the dialog still open: the page's script waits for this.
void dialog_gone(GtkWidget*, gpointer data)
{
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    webkit_script_dialog_close(dialog);
    // Balances the reference taken in show_script_dialog, since each box connects this handler
    // once.
    webkit_script_dialog_unref(dialog);
}

// Returning TRUE tells WebKit the dialog is handled, so it shows none of its own.
gboolean show_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // The toplevel is the view itself until the view sits in a window; then the box has no parent
    // and an empty title.
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    auto const type = webkit_script_dialog_get_dialog_type(dialog);
    bool const alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(dialog));
    char const* title = parent ? gtk_window_get_title(parent) : nullptr;
    // An empty title instead of GTK's default, so no address or browser name shows.
    gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry);
        g_object_set_data(G_OBJECT(box), "halvorn-prompt-entry", entry);
    }
    // The answer comes after this handler returns, so WebKit's dialog must outlive it until
    // dialog_gone.
    webkit_script_dialog_ref(dialog);
    g_signal_connect(box, "response", G_CALLBACK(dialog_answered), dialog);
    g_signal_connect(box, "destroy", G_CALLBACK(dialog_gone), dialog);
    // Shown without blocking; the page's script waits for the close instead.
    gtk_widget_show_all(box);
    return TRUE;
}

// ---- context menu ----

bool edits_or_copies_text(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        return true;
    default:
        return false;
    }
}

// Leaves only Cut, Copy, Paste, Select All and the spelling items, with no separator at either
// end or twice in a row.
void keep_editing_items(WebKitContextMenu* menu)
{
    // Items are removed only after the walk, so the list being walked is not changed under it.
    std::vector<WebKitContextMenuItem*> doomed;
    // Trace: Copy, sep, Back, sep, Paste, sep. Back goes, the second separator goes because one is
    // already pending, Paste keeps the first, and the trailing one goes at the end, leaving Copy,
    // sep, Paste.
    bool after_item = false;
    WebKitContextMenuItem* pending_separator = nullptr;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            // Kept only between two kept items.
            if (!after_item || pending_separator)
                doomed.push_back(item);
            else
                pending_separator = item;
            continue;
        }
        if (edits_or_copies_text(webkit_context_menu_item_get_stock_action(item))) {
            after_item = true;
            pending_separator = nullptr;
        } else {
            doomed.push_back(item);
        }
    }
    // A separator still pending here has no kept item after it.
    if (pending_separator)
        doomed.push_back(pending_separator);
    for (auto* item : doomed)
        webkit_context_menu_remove(menu, item);
}

// Returning TRUE stops WebKit from showing the menu.
gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    keep_editing_items(menu);
    // Nothing left (an image, a link, the page's background): no menu at all.
    return webkit_context_menu_get_n_items(menu) == 0;
}

}

void give_page_app_chrome(WebKitWebView* view)
{
    g_signal_connect(view, "script-dialog", G_CALLBACK(show_script_dialog), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
}

}

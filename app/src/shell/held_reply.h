#pragma once

// A page's message kept for an answer that comes later: its reply, and the script context that
// the answer's value is made in. Both stay referenced while it lives.

#include <webkit2/webkit2.h>

namespace halvorn {

struct HeldReply {
    HeldReply(WebKitScriptMessageReply* to_answer, JSCValue* message)
        : reply(webkit_script_message_reply_ref(to_answer))
        , context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))
    {
    }
    ~HeldReply()
    {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    HeldReply(HeldReply const&) = delete;
    HeldReply& operator=(HeldReply const&) = delete;

    WebKitScriptMessageReply* const reply;
    JSCContext* const context;
};

}

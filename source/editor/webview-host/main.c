/* tavrin-webview: the editor's web view, run as a separate process so that GTK and WebKit never
   live inside the host. It plugs a WebKitGTK view into the X11 window the plug-in hands over
   (XEmbed), and relays everything else over the socket given on the command line:
   navigation decisions, the pages' resources (custom scheme "juce"), messages posted by the page
   and scripts to evaluate. It exits as soon as the plug-in side closes the socket. */
#include "WebViewProtocol.h"

#include <gdk/gdkx.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct
{
    int fd;
    GByteArray* inbox;
    GHashTable* pending; /* request id -> WebKitPolicyDecision* or WebKitURISchemeRequest* */
    guint32 nextId;
    WebKitWebView* view;
    GtkWidget* veil; /* covers the page, which keeps running, until the plug-in reveals it */
    WebKitUserContentManager* scripts;
    int exitCode;
} Helper;

static Helper helper;

static void quitWith (int code)
{
    helper.exitCode = code;
    if (gtk_main_level() > 0)
        gtk_main_quit();
    else
        exit (code);
}

static void putU32 (guint8* p, guint32 v)
{
    p[0] = (guint8) v;
    p[1] = (guint8) (v >> 8);
    p[2] = (guint8) (v >> 16);
    p[3] = (guint8) (v >> 24);
}

static guint32 getU32 (const guint8* p)
{
    return (guint32) p[0] | ((guint32) p[1] << 8) | ((guint32) p[2] << 16) | ((guint32) p[3] << 24);
}

static int writeAll (const void* data, size_t size)
{
    const char* p = data;
    while (size > 0)
    {
        ssize_t n = write (helper.fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        p += n;
        size -= (size_t) n;
    }
    return 1;
}

static void sendFrame (char kind, guint32 id, const void* payload, size_t size)
{
    guint8 header[TVR_FRAME_HEADER_SIZE];
    header[0] = (guint8) kind;
    putU32 (header + 1, id);
    putU32 (header + 5, (guint32) size);
    if (! writeAll (header, sizeof header) || (size > 0 && ! writeAll (payload, size)))
        quitWith (0); /* the plug-in side is gone */
}

static void sendText (char kind, guint32 id, const char* text)
{
    sendFrame (kind, id, text, text != NULL ? strlen (text) : 0);
}

static guint32 remember (gpointer object)
{
    guint32 id = ++helper.nextId;
    if (id == 0)
        id = ++helper.nextId;
    g_hash_table_insert (helper.pending, GUINT_TO_POINTER (id), g_object_ref (object));
    return id;
}

static gpointer takePending (guint32 id)
{
    gpointer object = g_hash_table_lookup (helper.pending, GUINT_TO_POINTER (id));
    if (object != NULL)
        g_hash_table_steal (helper.pending, GUINT_TO_POINTER (id));
    return object;
}

/*------------------------------------------------------------------------------------------------*/
/* Page -> plug-in */

static gboolean onDecidePolicy (WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    (void) view;
    (void) data;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        /* The editor is one page in one window; pop-ups never open. */
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;

    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    /* The plug-in answers later; the navigation waits until then. */
    sendText (TVR_TO_PLUGIN_NAVIGATION, remember (decision), uri != NULL ? uri : "");
    return TRUE;
}

static void onSchemeRequest (WebKitURISchemeRequest* request, gpointer data)
{
    (void) data;
    const char* uri = webkit_uri_scheme_request_get_uri (request);
    sendText (TVR_TO_PLUGIN_RESOURCE, remember (request), uri != NULL ? uri : "");
}

static void onScriptMessage (WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data)
{
    (void) manager;
    (void) data;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value (result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (! jsc_value_is_string (value))
        return;
    char* text = jsc_value_to_string (value);
    sendText (TVR_TO_PLUGIN_MESSAGE, 0, text);
    g_free (text);
}

static void onEvaluated (GObject* source, GAsyncResult* res, gpointer data)
{
    guint32 id = GPOINTER_TO_UINT (data);
    GError* error = NULL;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), res, &error);
    if (id == 0)
    {
        g_clear_error (&error);
        g_clear_object (&value);
        return;
    }

    GString* reply = g_string_new (NULL);
    if (value == NULL)
    {
        g_string_append_c (reply, '0');
        g_string_append (reply, error != NULL ? error->message : "evaluation failed");
    }
    else
    {
        char* json = jsc_value_is_undefined (value) ? NULL : jsc_value_to_json (value, 0);
        g_string_append_c (reply, '1');
        g_string_append (reply, json != NULL ? json : "null");
        g_free (json);
    }
    sendFrame (TVR_TO_PLUGIN_RESULT, id, reply->str, reply->len);
    g_string_free (reply, TRUE);
    g_clear_error (&error);
    g_clear_object (&value);
}

static void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    (void) data;
    if (event == WEBKIT_LOAD_FINISHED)
        sendText (TVR_TO_PLUGIN_LOADED, 0, webkit_web_view_get_uri (view));
}

static void onWebProcessGone (WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    (void) view;
    (void) reason;
    (void) data;
    /* The plug-in shows its own failure message when this process ends. */
    quitWith (3);
}

static gboolean onContextMenu (WebKitWebView* v, WebKitContextMenu* m, GdkEvent* e, WebKitHitTestResult* h, gpointer d)
{
    (void) v; (void) m; (void) e; (void) h; (void) d;
    return TRUE; /* the page is an instrument panel, not a document */
}

/*------------------------------------------------------------------------------------------------*/
/* The editor's fill colour #0B0708 everywhere the page has not painted yet: GTK's light theme
   background would otherwise show as a flash on every open. */

static const GdkRGBA fillColour = { 11.0 / 255.0, 7.0 / 255.0, 8.0 / 255.0, 1.0 };

static gboolean drawFill (GtkWidget* widget, cairo_t* cr, gpointer data)
{
    (void) widget;
    (void) data;
    gdk_cairo_set_source_rgba (cr, &fillColour);
    cairo_paint (cr);
    return TRUE;
}

static void useDarkTheme (void)
{
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data (css, "window, plug { background-color: #0B0708; background-image: none; }", -1, NULL);
    gtk_style_context_add_provider_for_screen (gdk_screen_get_default(), GTK_STYLE_PROVIDER (css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (css);
}

/* What the X server paints into a window before its client draws: the embedding window of the
   plug-in (JUCE leaves it without a background) and our own top window. */
static void setXBackground (Window window)
{
    GdkDisplay* display = gdk_display_get_default();
    Display* dpy = GDK_DISPLAY_XDISPLAY (display);
    XColor colour = { 0 };
    colour.red = 0x0b0b;
    colour.green = 0x0707;
    colour.blue = 0x0808;
    colour.flags = DoRed | DoGreen | DoBlue;
    gdk_x11_display_error_trap_push (display);
    if (XAllocColor (dpy, DefaultColormap (dpy, DefaultScreen (dpy)), &colour))
    {
        XSetWindowBackground (dpy, window, colour.pixel);
        XClearWindow (dpy, window);
    }
    XFlush (dpy);
    gdk_x11_display_error_trap_pop_ignored (display);
}

static void onTopRealized (GtkWidget* widget, gpointer data)
{
    (void) data;
    setXBackground (GDK_WINDOW_XID (gtk_widget_get_window (widget)));
}

/*------------------------------------------------------------------------------------------------*/
/* What the page may reach: its own files, through its own scheme and host, and data: URLs. It is
   enforced twice. Every response of the page's scheme carries a Content-Security-Policy that allows
   nothing else (and no eval), and WebKit's content rules, compiled here before the first page
   loads, block every other request in the web process before it is sent, whatever kind it is
   (markup, style sheets, fonts, fetch, XHR, WebSocket, beacons, frames) and whatever the policy
   says. */

static const char pagePolicy[] =
    "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; media-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

static const char requestRules[] =
    "[{\"trigger\": {\"url-filter\": \".*\"}, \"action\": {\"type\": \"block\"}},"
    " {\"trigger\": {\"url-filter\": \"^" TVR_PAGE_SCHEME "://juce\\\\.backend/\"}, \"action\": {\"type\": \"ignore-previous-rules\"}},"
    " {\"trigger\": {\"url-filter\": \"^data:\"}, \"action\": {\"type\": \"ignore-previous-rules\"}},"
    " {\"trigger\": {\"url-filter\": \"^about:blank$\"}, \"action\": {\"type\": \"ignore-previous-rules\"}}]";

typedef struct
{
    WebKitUserContentFilter* filter;
    gboolean done;
} RulesJob;

static void onRulesCompiled (GObject* store, GAsyncResult* result, gpointer data)
{
    RulesJob* job = data;
    GError* error = NULL;
    job->filter = webkit_user_content_filter_store_save_finish (WEBKIT_USER_CONTENT_FILTER_STORE (store), result, &error);
    g_clear_error (&error);
    job->done = TRUE;
}

/* Compiles the rules into a scratch folder, installs them and removes the folder (WebKit keeps
   the compiled rules mapped). False when they could not be installed. */
static gboolean installRequestRules (void)
{
    char* dir = g_dir_make_tmp ("tavrin-webview-XXXXXX", NULL);
    if (dir == NULL)
        return FALSE;
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new (dir);
    GBytes* rules = g_bytes_new_static (requestRules, strlen (requestRules));
    RulesJob job = { NULL, FALSE };
    webkit_user_content_filter_store_save (store, "requests", rules, NULL, onRulesCompiled, &job);
    while (! job.done)
        g_main_context_iteration (NULL, TRUE);
    if (job.filter != NULL)
    {
        webkit_user_content_manager_add_filter (helper.scripts, job.filter);
        webkit_user_content_filter_unref (job.filter);
    }
    g_bytes_unref (rules);
    g_object_unref (store);

    GDir* listing = g_dir_open (dir, 0, NULL);
    for (const char* name; listing != NULL && (name = g_dir_read_name (listing)) != NULL;)
    {
        char* path = g_build_filename (dir, name, NULL);
        g_remove (path);
        g_free (path);
    }
    if (listing != NULL)
        g_dir_close (listing);
    g_rmdir (dir);
    g_free (dir);
    return job.filter != NULL;
}

/*------------------------------------------------------------------------------------------------*/
/* Plug-in -> page */

static void answerResource (guint32 id, const guint8* payload, guint32 size)
{
    WebKitURISchemeRequest* request = takePending (id);
    if (request == NULL)
        return;

    const guint8* nul = memchr (payload, '\0', size);
    if (size == 0 || nul == NULL)
    {
        GError* error = g_error_new_literal (G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error (request, error);
        g_error_free (error);
    }
    else
    {
        char* mime = g_strndup ((const char*) payload, (gsize) (nul - payload));
        gsize bodySize = size - (guint32) (nul - payload) - 1;
        GBytes* body = g_bytes_new (nul + 1, bodySize);
        GInputStream* stream = g_memory_input_stream_new_from_bytes (body);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new (stream, (gint64) bodySize);
        webkit_uri_scheme_response_set_content_type (response, mime);
        webkit_uri_scheme_response_set_status (response, 200, NULL);
        SoupMessageHeaders* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append (headers, "Content-Security-Policy", pagePolicy);
        webkit_uri_scheme_response_set_http_headers (response, headers); /* takes the headers */
        webkit_uri_scheme_request_finish_with_response (request, response);
        g_object_unref (response);
        g_object_unref (stream);
        g_bytes_unref (body);
        g_free (mime);
    }
    g_object_unref (request);
}

static void answerNavigation (guint32 id, const guint8* payload, guint32 size)
{
    WebKitPolicyDecision* decision = takePending (id);
    if (decision == NULL)
        return;
    if (size == 1 && payload[0] == '1')
        webkit_policy_decision_use (decision);
    else
        webkit_policy_decision_ignore (decision);
    g_object_unref (decision);
}

static void handleFrame (char kind, guint32 id, const guint8* payload, guint32 size)
{
    char* text = g_strndup ((const char*) payload, size);
    switch (kind)
    {
        case TVR_TO_HELPER_USER_SCRIPT:
        {
            WebKitUserScript* script = webkit_user_script_new (text, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
            webkit_user_content_manager_add_script (helper.scripts, script);
            webkit_user_script_unref (script);
            break;
        }
        case TVR_TO_HELPER_NAVIGATE:
            webkit_web_view_load_uri (helper.view, text);
            break;
        case TVR_TO_HELPER_EVALUATE:
            webkit_web_view_evaluate_javascript (helper.view, text, -1, NULL, NULL, NULL, onEvaluated, GUINT_TO_POINTER (id));
            break;
        case TVR_TO_HELPER_DECISION:
            answerNavigation (id, payload, size);
            break;
        case TVR_TO_HELPER_RESOURCE:
            answerResource (id, payload, size);
            break;
        case TVR_TO_HELPER_REVEAL:
            gtk_widget_set_visible (helper.veil, size != 1 || payload[0] != '1');
            if (! gtk_widget_get_visible (helper.veil))
                gtk_widget_grab_focus (GTK_WIDGET (helper.view));
            break;
        case TVR_TO_HELPER_QUIT:
            quitWith (0);
            break;
        default:
            break;
    }
    g_free (text);
}

static gboolean onSocket (GIOChannel* channel, GIOCondition condition, gpointer data)
{
    (void) channel;
    (void) data;
    if ((condition & G_IO_IN) != 0)
    {
        guint8 chunk[65536];
        ssize_t n = read (helper.fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return TRUE;
        if (n <= 0)
        {
            quitWith (0);
            return FALSE;
        }
        g_byte_array_append (helper.inbox, chunk, (guint) n);

        while (helper.inbox->len >= TVR_FRAME_HEADER_SIZE)
        {
            const guint8* p = helper.inbox->data;
            guint32 size = getU32 (p + 5);
            if (size > TVR_FRAME_MAX_PAYLOAD)
            {
                quitWith (4); /* a corrupt stream cannot be resynchronised */
                return FALSE;
            }
            if (helper.inbox->len < TVR_FRAME_HEADER_SIZE + size)
                break;
            handleFrame ((char) p[0], getU32 (p + 1), p + TVR_FRAME_HEADER_SIZE, size);
            g_byte_array_remove_range (helper.inbox, 0, TVR_FRAME_HEADER_SIZE + size);
        }
        return TRUE;
    }
    quitWith (0); /* hang-up or error: the plug-in side closed */
    return FALSE;
}

static void onPlugGone (GtkWidget* widget, gpointer data)
{
    (void) widget;
    (void) data;
    quitWith (0);
}

static gboolean onPlugDeleted (GtkWidget* widget, GdkEvent* event, gpointer data)
{
    (void) widget;
    (void) event;
    (void) data;
    quitWith (0);
    return TRUE;
}

int main (int argc, char** argv)
{
    int fd = -1;
    unsigned long socketId = 0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (strcmp (argv[i], "--fd") == 0)
            fd = atoi (argv[i + 1]);
        else if (strcmp (argv[i], "--socket") == 0)
            socketId = strtoul (argv[i + 1], NULL, 10);
    }
    if (fd < 0)
        return 2;

    signal (SIGPIPE, SIG_IGN);
    helper.fd = fd;
    helper.inbox = g_byte_array_new();
    helper.pending = g_hash_table_new_full (g_direct_hash, g_direct_equal, NULL, g_object_unref);

    /* XEmbed needs X11, also in a Wayland session (through XWayland). */
    gdk_set_allowed_backends ("x11");
    if (! gtk_init_check (&argc, &argv))
        return 5;

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager (data);
    webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme (context, TVR_PAGE_SCHEME, onSchemeRequest, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, TVR_PAGE_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, TVR_PAGE_SCHEME);

    helper.scripts = webkit_user_content_manager_new();
    g_signal_connect (helper.scripts, "script-message-received::tavrin", G_CALLBACK (onScriptMessage), NULL);
    webkit_user_content_manager_register_script_message_handler (helper.scripts, "tavrin");

    /* No page loads before the request rules are in place; without them the editor does not run. */
    if (! installRequestRules())
        return 6;

    helper.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                 helper.scripts, NULL));
    WebKitSettings* settings = webkit_web_view_get_settings (helper.view);
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);
    // With no GPU, WebKit's accelerated compositing falls back to a software GL path that costs
    // about four times as much per changed frame as its plain software painter (the stage redraws
    // eight times a second), and holds ~120 MB more in the web process.
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_set_background_color (helper.view, &fillColour);

    g_signal_connect (helper.view, "decide-policy", G_CALLBACK (onDecidePolicy), NULL);
    g_signal_connect (helper.view, "load-changed", G_CALLBACK (onLoadChanged), NULL);
    g_signal_connect (helper.view, "web-process-terminated", G_CALLBACK (onWebProcessGone), NULL);
    g_signal_connect (helper.view, "context-menu", G_CALLBACK (onContextMenu), NULL);

    useDarkTheme();
    if (socketId != 0)
        setXBackground ((Window) socketId);
    GtkWidget* top = socketId != 0 ? gtk_plug_new ((Window) socketId) : gtk_window_new (GTK_WINDOW_TOPLEVEL);
    if (socketId == 0)
        gtk_window_set_default_size (GTK_WINDOW (top), 980, 642);
    g_signal_connect (top, "realize", G_CALLBACK (onTopRealized), NULL);

    /* The page is mapped from the start, so WebKit treats it as visible and runs its animation
       frames (the page announces itself ready from one); until the plug-in reveals it, a plain
       veil in the fill colour lies over it. */
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add (GTK_CONTAINER (overlay), GTK_WIDGET (helper.view));
    helper.veil = gtk_drawing_area_new();
    g_signal_connect (helper.veil, "draw", G_CALLBACK (drawFill), NULL);
    gtk_overlay_add_overlay (GTK_OVERLAY (overlay), helper.veil);
    gtk_overlay_set_overlay_pass_through (GTK_OVERLAY (overlay), helper.veil, TRUE);
    gtk_container_add (GTK_CONTAINER (top), overlay);
    gtk_widget_set_can_focus (GTK_WIDGET (helper.view), TRUE);
    g_signal_connect (top, "destroy", G_CALLBACK (onPlugGone), NULL);
    g_signal_connect (top, "delete-event", G_CALLBACK (onPlugDeleted), NULL);
    gtk_widget_show_all (top);
    /* Keys that reach the plug go to the page. */
    gtk_widget_grab_focus (GTK_WIDGET (helper.view));

    GIOChannel* channel = g_io_channel_unix_new (fd);
    g_io_add_watch (channel, G_IO_IN | G_IO_HUP | G_IO_ERR | G_IO_NVAL, onSocket, NULL);

    /* The plug-in keeps the id of our window so it can tell errors about it apart once we are gone. */
    char plugId[32] = "0";
    if (socketId != 0)
        g_snprintf (plugId, sizeof plugId, "%lu", (unsigned long) gtk_plug_get_id (GTK_PLUG (top)));
    /* Everything above reaches the X server before the plug-in hears we are ready. */
    gdk_display_sync (gdk_display_get_default());
    sendText (TVR_TO_PLUGIN_READY, 0, plugId);
    gtk_main();
    return helper.exitCode;
}

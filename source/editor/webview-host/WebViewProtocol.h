/* Frames exchanged between the plug-in and its web-view helper process over one Unix stream
   socket (a two-way pipe that never raises SIGPIPE in the host). Shared by the C helper and the
   C++ plug-in side.

   Every frame: kind (1 byte), request id (uint32, little-endian), payload length (uint32,
   little-endian), payload bytes. Ids pair a request with its answer; 0 means "no answer wanted". */
#ifndef TAVRIN_WEBVIEW_PROTOCOL_H
#define TAVRIN_WEBVIEW_PROTOCOL_H

/* The page's origin: the custom scheme the helper serves through the plug-in, and its one host. */
#define TVR_PAGE_SCHEME "juce"
#define TVR_PAGE_ORIGIN TVR_PAGE_SCHEME "://juce.backend"

#define TVR_FRAME_HEADER_SIZE 9
#define TVR_FRAME_MAX_PAYLOAD (64u * 1024u * 1024u)

/* plug-in -> helper */
#define TVR_TO_HELPER_USER_SCRIPT 'B' /* payload: script run at document start of every page */
#define TVR_TO_HELPER_NAVIGATE 'G'    /* payload: URL */
#define TVR_TO_HELPER_EVALUATE 'J'    /* payload: script; id != 0 asks for a TVR_TO_PLUGIN_RESULT */
#define TVR_TO_HELPER_DECISION 'D'    /* id of a navigation request; payload "1" allow, "0" refuse */
#define TVR_TO_HELPER_RESOURCE 'F'    /* id of a resource request; payload mime '\0' bytes, empty = not found */
#define TVR_TO_HELPER_REVEAL 'V'      /* payload "1": take the veil off the page, "0": put it back */
#define TVR_TO_HELPER_QUIT 'Q'

/* helper -> plug-in */
#define TVR_TO_PLUGIN_READY 'H'       /* payload: X id of the helper's window (decimal) */
#define TVR_TO_PLUGIN_NAVIGATION 'N'  /* id, payload: URL about to be loaded; answer with a decision */
#define TVR_TO_PLUGIN_RESOURCE 'R'    /* id, payload: requested URI; answer with a resource */
#define TVR_TO_PLUGIN_MESSAGE 'M'     /* payload: text the page posted (JSON) */
#define TVR_TO_PLUGIN_RESULT 'j'      /* id, payload: '1' + JSON value, or '0' + error text */
#define TVR_TO_PLUGIN_LOADED 'L'      /* payload: URL whose load finished */

#endif

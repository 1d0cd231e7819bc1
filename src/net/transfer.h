#pragma once

// libcurl transfers that end the moment they are told to. Each transfer runs on the calling thread
// through a multi handle of its own, whose wait a stop request wakes at once; a plain curl_easy_perform
// would only notice it at its next socket event or after up to a second of waiting. A stop comes from
// the transfer's own token or from stop_all_transfers(), which the program calls on its way out: no
// way out of the program waits for a server that does not answer.

#include <curl/curl.h>

#include <stop_token>
#include <string_view>

namespace halcyra::net {

// The text a stopped transfer reports.
inline constexpr std::string_view kStoppedText = "the transfer was stopped because the program is ending";

// Runs the easy handle's transfer to its end, or until `stop` or stop_all_transfers() asks it to end;
// a stopped transfer answers CURLE_ABORTED_BY_CALLBACK. A transfer asked to stop before it starts
// sends nothing. A name lookup still under way when the transfer ends is left to finish on its own.
CURLcode perform(CURL* easy, std::stop_token stop = {});

// Ends every transfer under way now and every later one before it starts, until
// allow_transfers_again(). Any thread.
void stop_all_transfers();
// Undoes stop_all_transfers() (a relaunch that did not happen: this copy goes on running).
void allow_transfers_again();

}  // namespace halcyra::net

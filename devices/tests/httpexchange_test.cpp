// Reading an HTTP reply as it arrives: whole, not yet whole, or broken.
#include "devices/httpexchange.h"

#include <gtest/gtest.h>

using httpexchange::Reply;

// parseReply() returns false while more bytes could still complete the reply, and true once it is
// settled, whether good or failed. Each case feeds all its bytes in one call, so the table fixes
// the verdict for one state of the buffer, not the steps towards it.
TEST(HttpExchange, RepliesAreWholeOnlyWhenTheirBodyIs)
{
    enum class Want { NotYet, Ok, Failed };
    struct Case
    {
        const char *data;
        // Whether the server has closed the link. This alone can change the verdict: two bytes of
        // a promised four are NotYet while it is open and Failed once it is closed.
        bool closed;
        Want want;
        // Compared only when the reply is settled. A complete refusal keeps its body, as the 500
        // case does with "{}", while a body cut short is expected to come back empty.
        const char *body;
    };
    // In the first chunked case, the sizes 3 and 5 take {"a and ":12}, which join to {"a":12}; the
    // extension after the semicolon is no part of the size. The chunk size 7fffffff must fail at
    // once, though the link is open and more bytes could follow.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}", false, Want::NotYet, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}", true, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\ncontent-length:  4 \r\n\r\n[1]\n", false, Want::Ok, "[1]\n"},
        {"HTTP/1.0 201 Created\r\nContent-Length: 2\r\n\r\n{}trailing", false, Want::Ok, "{}"},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", true, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", false, Want::NotYet, ""},
        // Without a length the body ends where the server closes.
        {"HTTP/1.1 200 OK\r\n\r\n{\"a\":", false, Want::NotYet, ""},
        {"HTTP/1.1 200 OK\r\n\r\n{\"a\":1}", true, Want::Ok, "{\"a\":1}"},
        // Chunks, with an extension and trailers.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\n5;x=1\r\n\":12}\r\n0\r\n\r\n", false, Want::Ok,
         "{\"a\":12}"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-T: 1\r\n\r\n", false, Want::Ok, "{}"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", false, Want::NotYet, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", true, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", false, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\n{}", false, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}xx0\r\n\r\n", false, Want::Failed, ""},
        // An interim reply before the final one.
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, Want::Ok, "{}"},
        {"HTTP/1.1 204 No Content\r\n\r\n", false, Want::Ok, ""},
        // Refusals and broken replies.
        {"HTTP/1.1 500 Internal\r\nContent-Length: 2\r\n\r\n{}", false, Want::Failed, "{}"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n", false, Want::NotYet, ""},
        {"SMTP 220 hello\r\n\r\n", false, Want::Failed, ""},
        {"HTTP/1.1 abc OK\r\n\r\n", false, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n{}", false, Want::Failed, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n{}", false, Want::Failed, ""},
    };
    for (const Case &c : cases) {
        // A fresh Reply for each case, so no body or error carries over from the one before.
        Reply reply;
        const bool whole = httpexchange::parseReply(QByteArray(c.data), c.closed, reply);
        const Want got = !whole ? Want::NotYet : reply.status == Reply::Status::Ok ? Want::Ok : Want::Failed;
        EXPECT_EQ(int(got), int(c.want)) << c.data << " " << qPrintable(reply.error);
        if (whole) {
            EXPECT_EQ(reply.body, QByteArray(c.body)) << c.data;
        }
        // A failure must carry a text that says why.
        if (got == Want::Failed) {
            EXPECT_FALSE(reply.error.isEmpty()) << c.data;
        }
    }
}

/*
 * Builds the registration page as one string, with the form for a first visit or a failed attempt
 * and the login hint after a success.
 */
#include "server/front/RegisterPage.h"

#include "server/front/FormEncoding.h"

namespace Lumavell::Server::Front {

std::string RegisterPage(std::string_view name, std::string_view message, bool ok) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Lumavell: create an account</title>"
        "<style>body{font-family:sans-serif;max-width:24em;margin:3em auto;padding:0 1em}"
        "label{display:block;margin:1em 0 .3em}input{width:100%;padding:.4em;box-sizing:border-box}"
        "button{margin-top:1.5em;padding:.5em 1.5em}.ok{color:#175}.error{color:#a22}</style>"
        "</head><body><h1>Create an account</h1>";
    // An empty message leaves the paragraph out, as suits a form nobody has sent yet.
    if (!message.empty()) {
        page += ok ? "<p id=\"message\" class=\"ok\">" : "<p id=\"message\" class=\"error\">";
        page += EscapeHtml(message);
        page += "</p>";
    }
    if (ok) {
        page += "<p>You can log in from the game now as <b id=\"name\">";
        page += EscapeHtml(name);
        page += "</b>.</p>";
    } else {
        page +=
            "<form method=\"post\" action=\"/register\">"
            "<label for=\"name\">Name</label><input id=\"name\" name=\"name\" required autocomplete=\"username\" "
            "value=\"";
        // The typed name is put back so the user need not enter it again. It lands inside a
        // double-quoted attribute, which an unescaped quote would end early; the password is not a
        // parameter here and its field starts empty.
        page += EscapeHtml(name);
        page +=
            "\"><label for=\"password\">Password</label>"
            "<input id=\"password\" name=\"password\" type=\"password\" required autocomplete=\"new-password\">"
            "<button type=\"submit\">Create</button></form>";
    }
    page += "</body></html>\n";
    return page;
}

}  // namespace Lumavell::Server::Front

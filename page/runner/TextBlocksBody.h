#pragma once
// The body of the pages made of text blocks alone (the secure text page and, until the log-in form comes, the
// log-in page): the generic page items, then every text block that the component's text.xml declares, in the
// file's order, through the page's text formatter. The declarations are read once per file and process and again
// when the file changes.

#include <string>

namespace wq::page {

class WqClass;

// The text blocks of the page's current feature.
std::string TextBlocksBody(WqClass& page);
// Registers TextBlocksBody as the body of the components that have no page class of their own and show texts.
void RegisterTextBlocksBodies();

} // namespace wq::page

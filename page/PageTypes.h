#pragma once
// The kinds of page a request runs and the kinds of consumer that serve them.

namespace wq::page {

// The page type of Page.Configure.
enum PageTypeEnum : long {
    PageTypeWqWebPage = 0, // an ordinary web page
    PageTypeWqAjax = 1,    // an Ajax request
    PageTypeWqHelper = 2,  // no consumer: the caller only wants a configured Visit
};

// The consumer type each consumer passes to the central page object.
enum WqPageConsumerType : long {
    WqPageConsumerWebPage = 0,
    WqPageConsumerAjaxPage = 1,
    WqPageConsumerEmailPage = 2,
};

} // namespace wq::page

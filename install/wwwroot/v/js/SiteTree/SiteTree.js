// The site tree's client side: a node whose children are not loaded yet opens by reloading the page with
// "stc<site tree feature id>=<link id>", which the server includes and opens in the tree it draws.

(function (window) {
    window.SiteTreeRemoteOpenHandler = function (tree, nodeId, treeNumber, featureId) {
        var key = "stc" + featureId;
        var query = window.location.search.replace(/^\?/, "").split("&").filter(function (part) {
            return part !== "" && decodeURIComponent(part.split("=")[0].replace(/\+/g, " ")) !== key;
        });
        query.push(encodeURIComponent(key) + "=" + encodeURIComponent(nodeId));
        window.location.href = window.location.pathname + "?" + query.join("&");
    };
})(window);

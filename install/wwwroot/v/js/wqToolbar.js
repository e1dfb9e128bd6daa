// The editors' tool box: a gear in the element "wqToolMenu" that opens the page's edit menu.
//
// The page makes it and fills its menu in its start-up function:
//   window.g_oWqToolBox = new wqToolBox('g_oWqToolBox');
//   with(g_oWqToolBox.Menu){ the gear entry, then the menu entries }
//   g_oWqToolBox.DesignNotes = '...';
//   g_oWqToolBox.Build();
// The gear entry is the entry "wqEl0" with no parent; its text (the gear image) and class are
// those of the gear. Without one the gear image of the installation stands in. The entries below
// "wqEl0" are the menu (wqContextMenu.js); the design notes show in the panel beside it.
//
// The direct-address, behaviour and design-notes editors come later; until then their menu
// entries do nothing.

(function (window, document) {
    var kGearImage = "../v/images/gear-35.png";
    var kGearSize = 35;

    function escapeHtml(text) {
        return String(text)
            .replace(/&/g, "&amp;")
            .replace(/</g, "&lt;")
            .replace(/>/g, "&gt;")
            .replace(/"/g, "&quot;");
    }

    function wqToolBox(name) {
        this.Name = name;
        this.Menu = wqContextMenu.Page();
        this.DesignNotes = "";
    }

    // Writes the gear into the element "wqToolMenu": a click, or Enter, opens and closes the menu.
    wqToolBox.prototype.Build = function () {
        var holder = document.getElementById("wqToolMenu");
        if (!holder) {
            return;
        }
        var menu = this.Menu;
        var gearEntry = menu.Entry("wqEl0");
        var gear = document.createElement("a");
        gear.href = "#";
        gear.id = "wqToolMenuGear";
        gear.setAttribute("role", "button");
        gear.setAttribute("aria-haspopup", "menu");
        gear.title = "Edit this page";
        var ownGear = gearEntry && gearEntry.parentId === "";
        gear.className = ownGear && gearEntry.className ? gearEntry.className : "wqIconLink";
        if (ownGear && gearEntry.text) {
            gear.innerHTML = gearEntry.text;
        } else {
            gear.innerHTML = '<img src="' + kGearImage + '" width="' + kGearSize + '" height="' + kGearSize +
                             '" alt="Edit this page" />';
        }
        gear.addEventListener("click", function (event) {
            event.preventDefault();
            if (menu.IsOpen()) {
                menu.Close();
            } else {
                menu.Show("wqEl0", gear, 0);
            }
        });
        menu.trigger = gear;
        if (!holder.style.top && !holder.style.bottom) {
            holder.style.top = "4px";
        }
        if (!holder.style.left && !holder.style.right) {
            holder.style.right = "4px";
        }
        while (holder.firstChild) {
            holder.removeChild(holder.firstChild);
        }
        holder.appendChild(gear);
    };

    // The design notes as html: the text with its line breaks; nothing when there are none.
    wqToolBox.prototype.GetDesignNotesHtml = function () {
        if (!this.DesignNotes) {
            return "";
        }
        return '<div class="wqDesignNotes">' + escapeHtml(this.DesignNotes).replace(/\r?\n/g, "<br />") + "</div>";
    };

    wqToolBox.prototype.OpenDirectURLs = function () {};
    wqToolBox.prototype.OpenBehavior = function () {};
    wqToolBox.prototype.EditDesignNotes = function () {};

    window.wqToolBox = wqToolBox;
})(window, document);

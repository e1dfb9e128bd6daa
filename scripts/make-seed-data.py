#!/usr/bin/env python3
"""Regenerate the country, currency and English word seed files of the update component.

The master database is filled from tab-separated files in update/resources/ (one row a line, values in the column
order of the table, BOOL columns as -1/0, UTF-8). This script writes three of them from Debian's well-kept data:

  countryData.txt      countryid, country, eumember, acronym      from iso-codes (ISO 3166-1)
  currencyData.txt     currencyid, currencycode, currencysymbol   from iso-codes (ISO 4217) and the glibc locales
  englishwordData.txt  word                                       from wamerican

Needs the Debian packages iso-codes, locales and wamerican. The component catalogue (componentData.txt and
componenttypeData.txt) is maintained by hand beside these files and is not touched here.

With --check-install it writes nothing and checks instead that the installation files of install/ agree with the
catalogue: every catalogue folder holds its files (settings.xml, and style.xml unless the component takes its style
from the defaults alone), every folder of install/components is a catalogue folder (DefaultProperties aside), the
shared files exist, every XML file of install/ parses, and the components whose pages are installed from a template
(TEMPLATE_COMPONENTS) have their folder template/ holding the catalogue's componentfile and a text.xml of Texts/Text
elements with their required attributes (SubFeatureId and TextType whole numbers, a DefaultFileName naming a file of
the component folder) and the texts that code reads of them (REQUIRED_TEXTS); a template/ folder elsewhere must
hold its component's file too; the client files that the pages link (CLIENT_FILES, under wwwroot/v) are in place;
the site template (templates/site with g/, gs/ and default.wq) and templates/InitConfig.wq are in place, each page
file opening with its PageType line; the base stylesheets of query output (BASE_STYLESHEETS, under wwwroot) are
XSLT 1.0 holding the templates, variables and elements that generated stylesheets call or extend, with no
extension namespace and no disable-output-escaping. Folder and file names compare without regard to case, as the system finds
them. Exit status 1 and one line per problem when something is wrong.

Usage: scripts/make-seed-data.py [--out DIR]   (default: update/resources of this checkout)
       scripts/make-seed-data.py --check-install
"""

import argparse
import collections
import json
import os
import re
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree

ISO_3166 = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_4217 = "/usr/share/iso-codes/json/iso_4217.json"
LOCALES = "/usr/share/i18n/locales"
WORDS = "/usr/share/dict/american-english"

# The 27 member states of the European Union (since the United Kingdom left on 31 January 2020), as ISO 3166-1
# alpha-2 codes. Greece is GR here (the EU's own abbreviation is EL). Update this list when membership changes.
EU_MEMBERS = frozenset(
    "AT BE BG CY CZ DE DK EE ES FI FR GR HR HU IE IT LT LU LV MT NL PL PT RO SE SI SK".split())

# ISO 4217 codes that are not money a shop or an account is kept in: precious metals, the SDR, the European bond
# market units, the Sucre, the ADB unit, the testing code and "no currency" (X codes), and the funds codes that
# exist only for accounting alongside a national currency. The other X codes (XAF, XCD, XOF, XPF) are real
# currencies and stay.
NOT_MONEY = frozenset(
    "XAG XAU XPD XPT XDR XBA XBB XBC XBD XSU XUA XTS XXX "
    "BOV CHE CHW CLF COU MXV USN UYI UYW".split())

SYMBOL_MAX_CHARS = 5  # currency.currencysymbol is VARCHAR(5)
WORD_LENGTHS = range(6, 9)  # the password maker picks words of 6 to 8 letters


def sort_key(text):
    """Order by the letters alone: accents dropped, case folded, so that Åland sorts with A and Côte with C."""
    decomposed = unicodedata.normalize("NFKD", text)
    plain = "".join(ch for ch in decomposed if not unicodedata.combining(ch))
    return plain.casefold()


def write_rows(path, rows):
    """Write the rows as tab-separated UTF-8 lines; a value must not hold a tab or a line break."""
    for row in rows:
        for value in row:
            if re.search(r"[\t\r\n]", str(value)):
                sys.exit(f"{path}: value {value!r} holds a tab or a line break")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as out:
        for row in rows:
            out.write("\t".join(str(v) for v in row) + "\n")
    os.replace(tmp, path)
    print(f"{path}: {len(rows)} rows")


def countries():
    with open(ISO_3166, encoding="utf-8") as f:
        entries = json.load(f)["3166-1"]
    named = [(e.get("common_name") or e["name"], e["alpha_2"]) for e in entries]
    unknown = EU_MEMBERS - {code for _, code in named}
    if unknown:
        sys.exit(f"EU member codes missing from {ISO_3166}: {sorted(unknown)}")
    named.sort(key=lambda nc: (sort_key(nc[0]), nc[0], nc[1]))
    return [(i, name, -1 if code in EU_MEMBERS else 0, code) for i, (name, code) in enumerate(named, start=1)]


UCODE = re.compile(r"<U([0-9A-Fa-f]{4,8})>")


def decode_locale_string(raw, escape_char):
    """Turn a locale-source string (without its quotes) into text: <Uxxxx> names and escaped characters."""
    text = UCODE.sub(lambda m: chr(int(m.group(1), 16)), raw)
    return re.sub(re.escape(escape_char) + "(.)", r"\1", text)


def read_monetary(path):
    """The LC_MONETARY section of one locale source: its copy target and its int_curr_symbol and currency_symbol."""
    comment_char, escape_char = "%", "\\"
    section, copy_of, values = False, None, {}
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    joined, pending = [], ""
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("comment_char"):
            comment_char = stripped.split()[1]
        elif stripped.startswith("escape_char"):
            escape_char = stripped.split()[1]
        # a line ending in the escape character goes on on the next line
        if stripped.endswith(escape_char) and not stripped.endswith(escape_char * 2):
            pending += stripped[:-1]
            continue
        joined.append(pending + stripped)
        pending = ""
    for line in joined:
        if not line or line.startswith(comment_char):
            continue
        if line == "LC_MONETARY":
            section = True
            continue
        if line == "END LC_MONETARY":
            break
        if not section:
            continue
        m = re.match(r'(\w+)\s+"(.*)"\s*$', line)
        if not m:
            continue
        key, raw = m.groups()
        if key == "copy":
            copy_of = raw
        elif key in ("int_curr_symbol", "currency_symbol"):
            values[key] = decode_locale_string(raw, escape_char)
    return copy_of, values


def locale_symbols():
    """For each currency code, how many locales write which currency symbol (copies resolved)."""
    sources = {}
    for name in sorted(os.listdir(LOCALES)):
        path = os.path.join(LOCALES, name)
        if os.path.isfile(path):
            sources[name] = read_monetary(path)

    def resolve(name, seen=()):
        copy_of, values = sources.get(name, (None, {}))
        if copy_of and copy_of not in seen:
            inherited = dict(resolve(copy_of, seen + (name,)))
            inherited.update(values)
            return inherited
        return values

    counts = collections.defaultdict(collections.Counter)
    for name in sources:
        values = resolve(name)
        code = values.get("int_curr_symbol", "").strip()
        symbol = values.get("currency_symbol", "").strip()
        if re.fullmatch(r"[A-Z]{3}", code) and symbol:
            counts[code][symbol] += 1
    return counts


def currencies():
    with open(ISO_4217, encoding="utf-8") as f:
        codes = sorted(e["alpha_3"] for e in json.load(f)["4217"] if e["alpha_3"] not in NOT_MONEY)
    counts = locale_symbols()
    rows = []
    for i, code in enumerate(codes, start=1):
        # the most common symbol that fits the column; ties go to the shorter, then the lower code point
        fitting = [(-n, len(s), s) for s, n in counts[code].items() if len(s) <= SYMBOL_MAX_CHARS]
        symbol = min(fitting)[2] if fitting else code
        rows.append((i, code, symbol))
    return rows


def english_words():
    with open(WORDS, encoding="utf-8") as f:
        words = {w.strip() for w in f}
    # lower-case a-z only: drops proper nouns (capitals), possessives (') and words with accents
    return [(w,) for w in sorted(w for w in words if re.fullmatch(r"[a-z]+", w) and len(w) in WORD_LENGTHS)]


# The components whose pages take their style from DefaultStyle.xml alone (Component.HasOwnStyleFile).
WITHOUT_OWN_STYLE = frozenset({100, 400, 500, 600, 700, 800, 900, 1000, 1300, 1600, 2900, 3700, 4100})
DEFAULTS_FOLDER = "DefaultProperties"
# The components whose new pages start from the installation's template folder and text.xml; every other component
# gets them with the issue that builds its pages.
TEMPLATE_COMPONENTS = frozenset({0, 100, 300, 400, 500, 600, 800, 900, 1000, 1200, 1450, 1500, 1900, 3000, 3100, 3800,
                                 4500, 4600, 5400, 5600, 5700, 5800, 6000})
# The delivery components: a delivery feature of the shop is inserted like any other page.
TEMPLATE_COMPONENTS |= {1800, 5500}
# The data feed pages: a page of each feed is inserted like any other.
TEMPLATE_COMPONENTS |= {2500, 3300, 3400, 3500, 4000, 4200, 4400, 4700, 4800, 4900, 5000, 5100, 5200, 5300}
# The search box, a page of its own too.
TEMPLATE_COMPONENTS |= {3200}
# The site tree widget.
TEMPLATE_COMPONENTS |= {2400}
# The texts (sub-feature, text type) that the text.xml of a component must declare because code reads them: the
# form page's custom edit form; the query page's own custom view (record and no-records texts), its
# query-by-example form and the no-records texts of its table and CSV views; the custom view's record, no-records and
# too-many-records texts; the redirect view's no-records and too-many-records texts; the search view's advanced and
# simple forms; the sale view's record, out-of-stock and no-records texts; the RSS and vCard views' template texts.
REQUIRED_TEXTS = {900: ((1, 15),), 1200: ((1, 8), (2, 12), (3, 8), (4, 0), (5, 0)), 3100: ((0, 18), (1, 27)),
                  3900: ((0, 21), (1, 21), (2, 21)), 4300: ((1, 0), (2, 0)),
                  1100: ((1, 11), (2, 11), (3, 11)), 4600: ((0, 0),), 5800: ((0, 0),)}
# The search page's results text and the search box's text.
REQUIRED_TEXTS |= {600: ((0, 23),), 3200: ((0, 19),)}
# The mail-server purchase's failure, success and waiting texts, shown under an order summary's items.
REQUIRED_TEXTS[1800] = ((1, 5), (2, 4), (3, 0))
TEXT_ATTRIBUTES = ("SubFeatureId", "EditPermission", "PublishPermission", "ApprovalRequestEmailSetting", "TextType")
# Files the installation needs whatever the catalogue holds, relative to install/.
SHARED_FILES = ("components/DefaultProperties/DefaultSettings.xml", "components/DefaultProperties/DefaultStyle.xml",
                "components/DefaultProperties/DefaultSecurity.xml", "wwwroot/TagStyle.xml")
# The scripts, style sheets and images of wwwroot/v that the pages link, relative to install/wwwroot/v.
CLIENT_FILES = ("js/wqBwHlpr.js", "js/wqLayout.js", "js/wqMenus.js", "js/wqContextMenu.js", "js/wqToolbar.js",
                "js/wqDrag.js", "js/TextEditing.js", "css/wqContext.css", "css/wqLayout.css", "css/wqEdit.css",
                "css/wqEditPage.css", "css/DialogueStyle.css", "images/blank.gif", "images/spacer.gif", "images/RightArrow.gif",
                "images/wqContextSelected.gif", "images/gear-35.png", "js/TickerView/ScrollTicker.js",
                "js/QueryFilter.js", "js/wqListBox.js", "js/formtemplatesaleview/SaleViewInstance.js")
# The tree control and the site tree: scripts, style sheets, the images of both tree styles and those preloaded for a
# tree, the component icons and the site tree's style sheet of node XML.
CLIENT_FILES += ("js/TreeV3.js", "js/SiteTree/SiteTree.js", "css/TreeV3Wq.css", "css/TreeV3Win.css",
                 "images/TreeV3WqIcon.gif", "images/TreeV3WqIcon_Plus.gif", "images/TreeV3WinFolder.gif",
                 "images/TreeNode3WinExp.gif", "images/TreeNode3WinExp_Plus.gif", "images/TreeNode3WinExp_Minus.gif",
                 "images/TreeNode2.gif", "images/TreeNodeBottom.gif", "images/TreeVert.gif", "images/TreeVert_Top.gif",
                 "images/TreeVert_Bottom.gif", "images/TreeIcon.gif", "images/TreeIcon_Bottom.gif", "images/Page.gif",
                 "images/TreeFolder.gif", "images/ComponentIcons.png", "xml/SiteTree/SiteTree3.xsl")

XSL_NS = "http://www.w3.org/1999/XSL/Transform"
# The base stylesheets of query output, relative to install/, with what the stylesheets generated from them
# call or extend: named templates, top-level variables and xsl:element names.
BASE_STYLESHEETS = {
    "wwwroot/Query.xsl": {
        "templates": ("ProcessLink", "ImageField", "ProcessRL_Links", "ProcessRL_Checkboxes", "ProcessRL_Radios",
                      "ProcessRL_Ddl", "GetDefaultLinkParams", "ProcessRL_Price"),
        "variables": ("PositivePrefix", "PositiveSuffix", "NegativePrefix", "NegativeSuffix"),
        "elements": ("Record",),
    },
    "wwwroot/OrderItemQuery.xsl": {"templates": (), "variables": (), "elements": ("Record",)},
    "wwwroot/DirectURLQuery.xsl": {"templates": ("GetDefaultLinkParams",), "variables": (), "elements": ("Record",)},
    # the page sets the variables of its Record template
    "wwwroot/SaleViewPriceUpdaterQuery.xsl": {
        "templates": (), "variables": (), "elements": (),
        "record_variables": ("InstanceId", "NumericFormatType", "PricePrefix", "PriceSuffix", "PositivePrefix",
                             "PositiveSuffix", "NegativePrefix", "NegativeSuffix"),
    },
}


# The web folder of a new site made without a template, and the root site's initial configuration page.
# The page files of a new site and of the root site's first configuration, with the page kind each
# must open with: the home page is a web page, the not-found handler resolves friendly addresses,
# the others answer their status.
SITE_TEMPLATE_PAGES = {
    "templates/InitConfig.wq": "PageType=status 404",
    "templates/site/default.wq": "PageType=0",
    "templates/site/gs/404.wq": "PageType=status 404",
    "templates/site/gs/500-100.wq": "PageType=status 500",
    "templates/site/gs/Custom404ErrorHandler.wq": "PageType=notfound",
}
SITE_TEMPLATE_FILES = tuple(SITE_TEMPLATE_PAGES) + ("templates/site/g/top.asp",)


def listing(folder):
    """The entries of a folder by case-folded name (empty when the folder does not exist)."""
    if not os.path.isdir(folder):
        return {}
    return {name.casefold(): name for name in os.listdir(folder)}


def check_template(components, folder, files, component_id, component_file):
    """The problems of a component folder's template/ and text.xml."""
    problems = []
    where = f"install/components/{folder}"
    template = files.get("template")
    if template is None:
        if component_id in TEMPLATE_COMPONENTS:
            problems.append(f"component {component_id}: no template folder in {where}")
    elif component_file.casefold() not in listing(os.path.join(components, folder, template)):
        problems.append(f"component {component_id}: no {component_file} in {where}/{template}")
    text = files.get("text.xml")
    if text is None:
        if component_id in TEMPLATE_COMPONENTS:
            problems.append(f"component {component_id}: no text.xml in {where}")
        return problems
    try:
        root = ElementTree.parse(os.path.join(components, folder, text)).getroot()
    except ElementTree.ParseError:
        return problems  # reported with every other XML file
    if root.tag != "Texts":
        problems.append(f"{where}/{text}: the root element is not Texts")
    declared = set()
    for element in root.findall("Text"):
        problems.extend(check_default_text(components, folder, text, element.attrib.get("DefaultFileName")))
        declared.add((element.attrib.get("SubFeatureId", "").strip(), element.attrib.get("TextType", "").strip()))
        missing = [name for name in TEXT_ATTRIBUTES if name not in element.attrib]
        if missing:
            problems.append(f"{where}/{text}: a Text element has no {', '.join(missing)}")
        for name in ("SubFeatureId", "TextType"):
            if name in element.attrib and not re.fullmatch(r"\s*-?\d+\s*", element.attrib[name]):
                problems.append(f"{where}/{text}: {name} \"{element.attrib[name]}\" is not a whole number")
    for sub_feature, text_type in REQUIRED_TEXTS.get(component_id, ()):
        if (str(sub_feature), str(text_type)) not in declared:
            problems.append(f"{where}/{text}: no Text of SubFeatureId {sub_feature} and TextType {text_type}")
    return problems


def check_default_text(components, folder, text, file_name):
    """The problem of a Text element whose DefaultFileName names no file of its component folder."""
    if file_name is None:
        return []
    where = f"install/components/{folder}"
    path = os.path.normpath(os.path.join(components, folder, file_name))
    if os.path.dirname(path) != os.path.normpath(os.path.join(components, folder)):
        return [f"{where}/{text}: the DefaultFileName \"{file_name}\" is not a file of the component folder"]
    if file_name.casefold() not in listing(os.path.join(components, folder)):
        return [f"{where}/{text}: the DefaultFileName \"{file_name}\" is missing"]
    return []


PAGE_KIND = re.compile(r"\s*PageType=\s*(?:[0-2]|notfound|status\s+[1-5]\d\d)\s*", re.IGNORECASE)


def check_page_file(repo, path):
    """The problem of a page file whose first line names no page kind the host runs."""
    with open(path, encoding="utf-8", errors="replace") as f:
        first = f.readline().rstrip("\r\n")
    if PAGE_KIND.fullmatch(first):
        return []
    return [f"{os.path.relpath(path, repo)}: the first line \"{first}\" is no \"PageType=\" of 0, 1, 2, "
            f"notfound or status <code>"]


def check_stylesheet(install, relative, names):
    path = os.path.join(install, relative)
    if not os.path.isfile(path):
        return [f"install/{relative} is missing"]
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        return [f"install/{relative} does not parse: {error}"]
    problems = []
    if root.tag != f"{{{XSL_NS}}}stylesheet" or root.get("version") != "1.0":
        problems.append(f"install/{relative}: the document element is no xsl:stylesheet of version 1.0")
    if root.get("extension-element-prefixes") is not None:
        problems.append(f"install/{relative}: extension elements are declared")
    with open(path, encoding="utf-8") as f:
        declared = set(re.findall(r'xmlns(?::\w+)?="([^"]*)"', f.read()))
    for uri in sorted(declared - {XSL_NS}):
        problems.append(f"install/{relative}: the namespace {uri} is declared (no extension functions)")
    for element in root.iter():
        if element.get("disable-output-escaping") is not None:
            problems.append(f"install/{relative}: disable-output-escaping is used")
            break
    children = list(root)
    templates = {e.get("name") for e in children if e.tag == f"{{{XSL_NS}}}template"}
    variables = {e.get("name") for e in children if e.tag == f"{{{XSL_NS}}}variable"}
    elements = {e.get("name") for e in root.iter(f"{{{XSL_NS}}}element")}
    for kind, found in (("templates", templates), ("variables", variables), ("elements", elements)):
        for name in names[kind]:
            if name not in found:
                problems.append(f"install/{relative}: no {kind[:-1]} named \"{name}\"")
    record = [e for e in children if e.tag == f"{{{XSL_NS}}}template" and e.get("match") == "Record"]
    record_variables = {e.get("name") for t in record for e in t if e.tag == f"{{{XSL_NS}}}variable"}
    for name in names.get("record_variables", ()):
        if name not in record_variables:
            problems.append(f"install/{relative}: no variable named \"{name}\" in the Record template")
    return problems


def check_install(repo):
    install = os.path.join(repo, "install")
    components = os.path.join(install, "components")
    problems = []
    rows = []
    with open(os.path.join(repo, "update", "resources", "componentData.txt"), encoding="utf-8") as f:
        for line in f:
            values = line.rstrip("\n").split("\t")
            rows.append((int(values[0]), values[2], values[3]))
    folders = {key: name for key, name in listing(components).items()
               if os.path.isdir(os.path.join(components, name))}
    for component_id, folder, component_file in rows:
        found = folders.get(folder.casefold())
        if found is None:
            problems.append(f"component {component_id}: no folder install/components/{folder}")
            continue
        files = listing(os.path.join(components, found))
        needed = ["settings.xml"] + ([] if component_id in WITHOUT_OWN_STYLE else ["style.xml"])
        for name in needed:
            if name.casefold() not in files:
                problems.append(f"component {component_id}: no {name} in install/components/{found}")
        problems.extend(check_template(components, found, files, component_id, component_file))
    catalogue = {folder.casefold() for _, folder, _ in rows} | {DEFAULTS_FOLDER.casefold()}
    for key, name in sorted(folders.items()):
        if key not in catalogue:
            problems.append(f"install/components/{name} is the folder of no catalogue component")
    for relative in SHARED_FILES + SITE_TEMPLATE_FILES + tuple("wwwroot/v/" + name for name in CLIENT_FILES):
        if not os.path.isfile(os.path.join(install, relative)):
            problems.append(f"install/{relative} is missing")
    for relative, names in BASE_STYLESHEETS.items():
        problems.extend(check_stylesheet(install, relative, names))
    for relative, kind in SITE_TEMPLATE_PAGES.items():
        path = os.path.join(install, relative)
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                first = f.readline().rstrip("\r\n")
            if first != kind:
                problems.append(f"install/{relative}: the first line is not \"{kind}\"")
    for folder, _, names in sorted(os.walk(install)):
        for name in sorted(names):
            if name.lower().endswith(".wq"):
                problems.extend(check_page_file(repo, os.path.join(folder, name)))
            if not name.lower().endswith(".xml"):
                continue
            path = os.path.join(folder, name)
            try:
                ElementTree.parse(path)
            except ElementTree.ParseError as error:
                problems.append(f"{os.path.relpath(path, repo)} does not parse: {error}")
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"install/: {len(rows)} catalogue folders and their files are in place")


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(repo, "update", "resources"), help="folder of the seed files")
    parser.add_argument("--check-install", action="store_true", help="check install/ against the catalogue")
    args = parser.parse_args()
    if args.check_install:
        check_install(repo)
        return
    for path in (ISO_3166, ISO_4217, LOCALES, WORDS):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: apt-get install iso-codes locales wamerican")
    os.makedirs(args.out, exist_ok=True)
    write_rows(os.path.join(args.out, "countryData.txt"), countries())
    write_rows(os.path.join(args.out, "currencyData.txt"), currencies())
    write_rows(os.path.join(args.out, "englishwordData.txt"), english_words())


if __name__ == "__main__":
    main()

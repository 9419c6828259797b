// The browser extension without a browser: the pure message logic, the
// background script against a stand-in browser API, and the files a browser
// reads (manifest, icons, key, id). Needs node 18 or later, nothing from npm.
//
//     node tests/browser/message_test.js
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const test = require("node:test");
const vm = require("node:vm");

const ROOT = path.resolve(__dirname, "..", "..");
const EXTENSION = path.join(ROOT, "browser", "extension");
const { resourceOrigins, shapeCookies, doctypeText, buildMessage } = require(path.join(EXTENSION, "message.js"));

const manifest = JSON.parse(fs.readFileSync(path.join(EXTENSION, "manifest.json"), "utf8"));

// Objects made inside a vm context have that context's prototypes; the
// native messaging channel sends JSON anyway, so compare what JSON keeps.
const plain = (value) => JSON.parse(JSON.stringify(value));

test("resourceOrigins", async (t) => {
    const cases = [
        { name: "the page alone", page: "https://shop.test/cart?id=1", resources: [], want: ["https://shop.test/"] },
        { name: "no resource list", page: "https://shop.test/", resources: undefined, want: ["https://shop.test/"] },
        {
            name: "the page first, the others sorted",
            page: "https://zeta.test/",
            resources: ["https://mid.test/b.css", "https://alpha.test/a.js", "http://alpha.test/c.png"],
            want: ["https://zeta.test/", "http://alpha.test/", "https://alpha.test/", "https://mid.test/"],
        },
        {
            name: "duplicates and the page's own origin counted once",
            page: "https://shop.test/",
            resources: ["https://cdn.test/1.png", "https://cdn.test/2.png", "https://shop.test/3.png", "https://CDN.test/4"],
            want: ["https://shop.test/", "https://cdn.test/"],
        },
        {
            name: "a port other than the default is kept",
            page: "http://127.0.0.1:8080/page.html",
            resources: ["http://127.0.0.1:8081/a.png", "http://127.0.0.1:8080/b.png", "https://[::1]:8443/c"],
            want: ["http://127.0.0.1:8080/", "http://127.0.0.1:8081/", "https://[::1]:8443/"],
        },
        {
            name: "a default port written out is the same origin",
            page: "https://shop.test:443/",
            resources: ["https://shop.test/a.png", "http://cdn.test:80/b.png", "http://cdn.test/c.png"],
            want: ["https://shop.test/", "http://cdn.test/"],
        },
        {
            name: "user names and passwords are not part of the origin",
            page: "https://user:secret@shop.test/",
            resources: ["https://other:pw@cdn.test/a.png"],
            want: ["https://shop.test/", "https://cdn.test/"],
        },
        {
            name: "data:, blob:, about:, javascript: and other schemes ignored",
            page: "https://shop.test/",
            resources: [
                "data:image/png;base64,iVBORw0KGgo=",
                "blob:https://blobs.test/5f1c2d3e",
                "about:blank",
                "javascript:void(0)",
                "ftp://files.test/a.png",
                "file:///etc/passwd",
                "chrome-extension://abc/icon.png",
            ],
            want: ["https://shop.test/"],
        },
        {
            name: "malformed and non-string entries ignored",
            page: "https://shop.test/",
            resources: ["http://", "not a url", "", "/relative.png", "https://bad host.test/", null, undefined, 42, {}],
            want: ["https://shop.test/"],
        },
        {
            name: "a page that is not on the web gives no origin of its own",
            page: "file:///home/me/page.html",
            resources: ["https://cdn.test/a.png"],
            want: ["https://cdn.test/"],
        },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            assert.deepEqual(resourceOrigins(c.page, c.resources), c.want);
        });
    }
});

test("shapeCookies", async (t) => {
    const base = {
        domain: ".shop.test",
        hostOnly: false,
        path: "/",
        secure: true,
        httpOnly: true,
        name: "sid",
        value: "abc",
    };
    const cases = [
        { name: "no answers", lists: [], want: [] },
        { name: "empty answers", lists: [[], []], want: [] },
        {
            name: "a duplicate across answers kept once, the first copy",
            lists: [[{ ...base, value: "first" }], [{ ...base, value: "second" }]],
            want: [{ ...base, value: "first" }],
        },
        {
            name: "the store and partition do not make a cookie different",
            lists: [[{ ...base, storeId: "0" }], [{ ...base, storeId: "1", partitionKey: { topLevelSite: "https://a.test" } }]],
            want: [base],
        },
        {
            name: "same name under another path or domain is another cookie",
            lists: [[base, { ...base, path: "/cart" }], [{ ...base, domain: "cdn.test", hostOnly: true }]],
            want: [base, { ...base, path: "/cart" }, { ...base, domain: "cdn.test", hostOnly: true }],
        },
        {
            name: "fields that run together are still told apart",
            lists: [[{ ...base, domain: "a.test", path: "/p", name: "n" }, { ...base, domain: "a.test/p", path: "", name: "n" }]],
            want: [
                { ...base, domain: "a.test", path: "/p", name: "n" },
                { ...base, domain: "a.test/p", path: "", name: "n" },
            ],
        },
        {
            name: "fields the host does not read are dropped",
            lists: [[{ ...base, sameSite: "lax", session: true, storeId: "0", firstPartyDomain: "", partitionKey: null }]],
            want: [base],
        },
        {
            name: "an expiry is kept, even zero; a session cookie gets none",
            lists: [[
                { ...base, name: "a", expirationDate: 1893456000.5, session: false },
                { ...base, name: "b", session: true },
                { ...base, name: "c", expirationDate: 0 },
                { ...base, name: "d", expirationDate: undefined },
            ]],
            want: [
                { ...base, name: "a", expirationDate: 1893456000.5 },
                { ...base, name: "b" },
                { ...base, name: "c", expirationDate: 0 },
                { ...base, name: "d" },
            ],
        },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            const shaped = shapeCookies(c.lists);
            assert.deepEqual(shaped, c.want);
            // deepEqual would let an expirationDate: undefined through.
            assert.deepEqual(shaped.map(Object.keys), c.want.map(Object.keys));
        });
    }
});

test("doctypeText", async (t) => {
    const cases = [
        { name: "no doctype", doctype: null, want: "<!DOCTYPE html>" },
        { name: "undefined", doctype: undefined, want: "<!DOCTYPE html>" },
        { name: "the plain one", doctype: { name: "html", publicId: "", systemId: "" }, want: "<!DOCTYPE html>" },
        {
            name: "public and system identifiers",
            doctype: {
                name: "html",
                publicId: "-//W3C//DTD HTML 4.01//EN",
                systemId: "http://www.w3.org/TR/html4/strict.dtd",
            },
            want: "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">",
        },
        {
            name: "a public identifier alone",
            doctype: { name: "html", publicId: "-//W3C//DTD HTML 4.01 Transitional//EN", systemId: "" },
            want: "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
        },
        {
            name: "a system identifier alone",
            doctype: { name: "html", publicId: "", systemId: "about:legacy-compat" },
            want: "<!DOCTYPE html SYSTEM \"about:legacy-compat\">",
        },
        {
            name: "another name",
            doctype: { name: "svg", publicId: "-//W3C//DTD SVG 1.1//EN", systemId: "x.dtd" },
            want: "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">",
        },
        {
            name: "an identifier holding a double quote is single-quoted",
            doctype: { name: "html", publicId: "a\"b", systemId: "c" },
            want: "<!DOCTYPE html PUBLIC 'a\"b' \"c\">",
        },
    ];
    for (const c of cases) {
        await t.test(c.name, () => {
            assert.equal(doctypeText(c.doctype), c.want);
        });
    }
});

test("buildMessage", async (t) => {
    const cookies = [{ domain: "shop.test", hostOnly: true, path: "/", secure: false, httpOnly: false, name: "a", value: "1" }];
    const page = {
        url: "https://shop.test/cart",
        title: "Cart – Shop",
        charset: "windows-1252",
        doctype: null,
        html: "<html><head></head><body>hi</body></html>",
        resources: ["https://cdn.test/a.png"],
    };
    const accepted = [
        {
            name: "no doctype gets the plain one, fields in order, resources left out",
            page: page,
            want: "{\"url\":\"https://shop.test/cart\",\"title\":\"Cart – Shop\",\"charset\":\"windows-1252\","
                + "\"html\":\"<!DOCTYPE html><html><head></head><body>hi</body></html>\","
                + "\"cookies\":[{\"domain\":\"shop.test\",\"hostOnly\":true,\"path\":\"/\",\"secure\":false,"
                + "\"httpOnly\":false,\"name\":\"a\",\"value\":\"1\"}]}",
        },
        {
            name: "the page's own doctype is written back",
            page: {
                ...page,
                url: "http://127.0.0.1:8080/",
                doctype: { name: "html", publicId: "-//W3C//DTD HTML 4.01//EN", systemId: "" },
            },
            cookies: [],
            want: "{\"url\":\"http://127.0.0.1:8080/\",\"title\":\"Cart – Shop\",\"charset\":\"windows-1252\","
                + "\"html\":\"<!DOCTYPE html PUBLIC \\\"-//W3C//DTD HTML 4.01//EN\\\"><html><head></head><body>hi</body></html>\","
                + "\"cookies\":[]}",
        },
        {
            name: "the address is sent as the page had it",
            page: { ...page, url: "HTTPS://Shop.test:443/a b" },
            cookies: [],
            want: "{\"url\":\"HTTPS://Shop.test:443/a b\",\"title\":\"Cart – Shop\",\"charset\":\"windows-1252\","
                + "\"html\":\"<!DOCTYPE html><html><head></head><body>hi</body></html>\",\"cookies\":[]}",
        },
    ];
    for (const c of accepted) {
        await t.test(c.name, () => {
            assert.equal(JSON.stringify(buildMessage(c.page, c.cookies ?? cookies)), c.want);
        });
    }
    const refused = [
        { url: "file:///home/me/page.html", reason: /only http and https .* file:/ },
        { url: "javascript:alert(1)", reason: /only http and https .* javascript:/ },
        { url: "about:blank", reason: /only http and https/ },
        { url: "data:text/html,<p>hi</p>", reason: /only http and https/ },
        { url: "chrome://settings/", reason: /only http and https/ },
        { url: "ftp://files.test/", reason: /only http and https/ },
        { url: "not a url", reason: /is not a URL/ },
        { url: "", reason: /is not a URL/ },
        { url: undefined, reason: /is not a URL/ },
    ];
    for (const c of refused) {
        await t.test("refuses " + JSON.stringify(c.url), () => {
            assert.throws(() => buildMessage({ ...page, url: c.url }, cookies), (error) => {
                assert.ok(error instanceof Error);
                assert.match(error.message, c.reason);
                return true;
            });
        });
    }
});

// background.js in a vm context with a stand-in for the browser API and for
// the page that collectPage runs in.
function loadBackground({ url = "https://shop.test/cart", injected, stores = [], cookies = {}, hostError, hostAnswer } = {}) {
    const calls = { targets: [], cookieQueries: [], sent: [], badge: [], title: [], menus: [], logged: [] };
    const listeners = {};
    const event = (name) => ({ addListener: (listener) => { listeners[name] = listener; } });
    const context = vm.createContext({
        URL: URL,
        console: { error: (...args) => calls.logged.push(args.join(" ")) },
        location: { href: url },
        performance: {
            getEntriesByType: (type) => (type === "resource" ? [{ name: "https://fonts.test/f.woff2" }] : []),
        },
        document: {
            title: "Cart",
            characterSet: "UTF-8",
            doctype: { name: "html", publicId: "", systemId: "", nodeType: 10 },
            documentElement: { outerHTML: "<html><body>cart</body></html>" },
            querySelectorAll: (selector) => {
                assert.equal(selector, "img, link, script, source, iframe");
                return [
                    { src: "https://img.test/a.png" },
                    { src: "" }, // an inline script
                    { href: "https://css.test/s.css" }, // a stylesheet link
                    { src: "https://img.test/a.png" },
                ];
            },
        },
        importScripts: (name) => {
            const file = path.join(EXTENSION, name);
            vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
        },
        chrome: {
            runtime: {
                getManifest: () => manifest,
                onInstalled: event("installed"),
                sendNativeMessage: async (host, message) => {
                    calls.sent.push({ host: host, message: plain(message) });
                    if (hostError) {
                        throw new Error(hostError);
                    }
                    return hostAnswer ?? { ok: true };
                },
            },
            scripting: {
                executeScript: async (details) => {
                    calls.targets.push(plain(details.target));
                    return injected ?? [{ frameId: 0, result: details.func() }];
                },
            },
            cookies: {
                getAllCookieStores: async () => stores,
                getAll: async (query) => {
                    calls.cookieQueries.push(plain(query));
                    return cookies[query.url] ?? [];
                },
            },
            contextMenus: {
                removeAll: async () => { calls.menus.length = 0; },
                create: (item) => { calls.menus.push(plain(item)); },
                onClicked: event("menu"),
            },
            action: {
                setBadgeText: async (details) => { calls.badge.push(details.text); },
                setTitle: async (details) => { calls.title.push(details.title); },
                onClicked: event("action"),
            },
        },
    });
    const file = path.join(EXTENSION, "background.js");
    vm.runInContext(fs.readFileSync(file, "utf8"), context, { filename: file });
    return { context, calls, listeners };
}

// The stand-ins answer at once, so one turn of the event loop ends a capture
// that an event listener started without waiting for it.
const settle = () => new Promise((resolve) => setImmediate(resolve));

test("background capture", async (t) => {
    const session = { domain: "shop.test", hostOnly: true, path: "/", secure: true, httpOnly: true, name: "sid", value: "s" };
    // The page's origin first, then those of the font, stylesheet and picture.
    const origins = ["https://shop.test/", "https://css.test/", "https://fonts.test/", "https://img.test/"];
    const cases = [
        {
            name: "a tab id, in a private window's store",
            tab: 7,
            options: {
                stores: [{ id: "0", tabIds: [1, 2] }, { id: "1", tabIds: [7] }],
                cookies: {
                    "https://shop.test/": [{ ...session, storeId: "1", sameSite: "lax" }],
                    "https://img.test/": [{ ...session, domain: "img.test" }],
                },
            },
            queries: origins.map((url) => ({ url: url, storeId: "1" })),
            cookies: [session, { ...session, domain: "img.test" }],
        },
        {
            name: "a tab object, in no listed store",
            tab: { id: 3, url: "https://shop.test/cart" },
            options: { stores: [{ id: "0", tabIds: [1] }] },
            queries: origins.map((url) => ({ url: url })),
            cookies: [],
        },
    ];
    for (const c of cases) {
        await t.test(c.name, async () => {
            const { context, calls } = loadBackground(c.options);
            assert.deepEqual(plain(await context.pagewingCapture(c.tab)), { ok: true });
            assert.deepEqual(calls.targets, [{ tabId: typeof c.tab === "number" ? c.tab : c.tab.id }]);
            assert.deepEqual(calls.cookieQueries, c.queries);
            assert.deepEqual(calls.sent, [{
                host: "org.pagewing.host",
                message: {
                    url: "https://shop.test/cart",
                    title: "Cart",
                    charset: "UTF-8",
                    html: "<!DOCTYPE html><html><body>cart</body></html>",
                    cookies: c.cookies,
                },
            }]);
            assert.deepEqual(calls.badge, [""]);
            assert.deepEqual(calls.title, ["Email this page"]);
        });
    }

    const failures = [
        { name: "no tab", tab: undefined, options: {}, reason: "no tab to capture" },
        { name: "a page the browser will not let it read", tab: 4, options: { injected: [] }, reason: "the page could not be read" },
        {
            name: "a local file",
            tab: 4,
            options: { url: "file:///home/me/page.html" },
            reason: "cannot email this page: only http and https pages can be sent, not file:",
        },
        {
            name: "no native host installed",
            tab: 4,
            options: { hostError: "Specified native messaging host not found." },
            reason: "Specified native messaging host not found.",
            sent: 1,
        },
        {
            name: "a page the host refuses",
            tab: 4,
            options: { hostAnswer: { ok: false, error: "the message is larger than 64 MiB" } },
            reason: "the message is larger than 64 MiB",
            sent: 1,
        },
    ];
    for (const c of failures) {
        await t.test("fails on " + c.name, async () => {
            const { context, calls } = loadBackground(c.options);
            await assert.rejects(context.pagewingCapture(c.tab), (error) => error.message === c.reason);
            assert.equal(calls.sent.length, c.sent ?? 0);
            assert.deepEqual(calls.badge, ["!"]);
            assert.deepEqual(calls.title, ["Pagewing: " + c.reason]);
        });
    }

    await t.test("a success after a failure clears the button", async () => {
        const { context, calls } = loadBackground();
        await assert.rejects(context.pagewingCapture(undefined));
        await context.pagewingCapture(5);
        assert.deepEqual(calls.badge, ["!", ""]);
        assert.deepEqual(calls.title, ["Pagewing: no tab to capture", "Email this page"]);
    });
});

test("background events", async (t) => {
    const menu = { id: "pagewing-email-page", title: "Email this page", contexts: ["page"] };
    const cases = [
        { name: "install adds the menu entry", run: (l) => l.installed(), menus: [menu], sent: 0 },
        { name: "an update does not add it twice", run: async (l) => { await l.installed(); await l.installed(); }, menus: [menu], sent: 0 },
        { name: "the toolbar button captures its tab", run: (l) => l.action({ id: 9 }), menus: [], sent: 1 },
        { name: "the menu entry captures its tab", run: (l) => l.menu({ menuItemId: menu.id }, { id: 9 }), menus: [], sent: 1 },
        { name: "another extension's entry is not ours", run: (l) => l.menu({ menuItemId: "other" }, { id: 9 }), menus: [], sent: 0 },
    ];
    for (const c of cases) {
        await t.test(c.name, async () => {
            const { calls, listeners } = loadBackground();
            assert.deepEqual(Object.keys(listeners).sort(), ["action", "installed", "menu"]);
            await c.run(listeners);
            await settle();
            assert.deepEqual(calls.menus, c.menus);
            assert.equal(calls.sent.length, c.sent);
            if (c.sent) {
                assert.deepEqual(calls.targets, [{ tabId: 9 }]);
            }
        });
    }

    await t.test("a failed click is logged, not thrown", async () => {
        const { calls, listeners } = loadBackground({ url: "about:blank" });
        listeners.action({ id: 9 });
        await settle();
        assert.deepEqual(calls.badge, ["!"]);
        assert.equal(calls.logged.length, 1);
        assert.match(calls.logged[0], /only http and https/);
    });
});

// The width and height in a PNG's IHDR chunk, or null when it is no PNG.
function pngSize(file) {
    const bytes = fs.readFileSync(file);
    const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) || bytes.toString("latin1", 12, 16) !== "IHDR") {
        return null;
    }
    return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

function chromiumId(base64Key) {
    const hex = crypto.createHash("sha256").update(Buffer.from(base64Key, "base64")).digest("hex").slice(0, 32);
    return [...hex].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join("");
}

test("manifest", async (t) => {
    const cmake = fs.readFileSync(path.join(ROOT, "CMakeLists.txt"), "utf8");
    const projectVersion = /project\(\s*Pagewing\s+VERSION\s+([0-9.]+)/.exec(cmake)?.[1];
    const fields = [
        ["manifest_version", 3],
        ["name", "Pagewing"],
        ["version", projectVersion],
        ["background", { service_worker: "background.js", scripts: ["message.js", "background.js"] }],
        ["permissions", ["activeTab", "contextMenus", "cookies", "nativeMessaging", "scripting"], (list) => [...list].sort()],
        ["host_permissions", ["http://*/*", "https://*/*"], (list) => [...list].sort()],
        ["gecko id", "pagewing@pagewing.org", () => manifest.browser_specific_settings?.gecko?.id],
        ["action title", "Email this page", () => manifest.action?.default_title],
        ["icon sizes", ["128", "16", "32", "48"], () => Object.keys(manifest.icons).sort()],
    ];
    for (const [name, want, pick] of fields) {
        await t.test(name, () => {
            assert.ok(want !== undefined, "nothing to compare " + name + " with");
            assert.deepEqual(pick ? pick(manifest[name]) : manifest[name], want);
        });
    }

    await t.test("a description", () => {
        assert.equal(typeof manifest.description, "string");
        assert.ok(manifest.description.length > 10);
    });

    await t.test("Firefox 128 is new enough", () => {
        const minimum = manifest.browser_specific_settings.gecko.strict_min_version;
        assert.match(minimum, /^\d+(\.\d+)*$/);
        assert.ok(Number(minimum.split(".")[0]) <= 128, minimum);
    });

    const icons = [
        ...Object.entries(manifest.icons).map(([size, file]) => ["icons." + size, size, file]),
        ...Object.entries(manifest.action.default_icon).map(([size, file]) => ["action.default_icon." + size, size, file]),
    ];
    for (const [name, size, file] of icons) {
        await t.test(name + " is a " + size + "x" + size + " PNG", () => {
            const full = path.join(EXTENSION, file);
            assert.ok(fs.existsSync(full), file + " is missing");
            assert.deepEqual(pngSize(full), { width: Number(size), height: Number(size) });
        });
    }

    for (const file of manifest.background.scripts) {
        await t.test("background script " + file + " exists", () => {
            assert.ok(fs.statSync(path.join(EXTENSION, file)).isFile());
        });
    }

    await t.test("the key is a 2048-bit RSA public key", () => {
        const key = crypto.createPublicKey({ key: Buffer.from(manifest.key, "base64"), format: "der", type: "spki" });
        assert.equal(key.asymmetricKeyType, "rsa");
        assert.equal(key.asymmetricKeyDetails.modulusLength, 2048);
    });

    await t.test("no private key beside it", () => {
        // Debian 12's node 18 may lack readdir's recursive option.
        const files = (folder) => fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
            entry.isDirectory() ? files(path.join(folder, entry.name)) : [path.join(folder, entry.name)]);
        const found = files(EXTENSION).filter((file) => fs.readFileSync(file, "latin1").includes("PRIVATE KEY"));
        assert.deepEqual(found, []);
    });

    const written = fs.readFileSync(path.join(EXTENSION, "EXTENSION_ID"), "utf8");
    await t.test("EXTENSION_ID is the id of the key", () => {
        assert.match(written, /^[a-p]{32}\n?$/);
        assert.equal(written.trim(), chromiumId(manifest.key));
    });

    await t.test("tools/extension-id prints the same id", (t) => {
        const run = childProcess.spawnSync("python3", [path.join(ROOT, "tools", "extension-id")], { encoding: "utf8" });
        if (run.error?.code === "ENOENT") {
            t.skip("python3 is not installed");
            return;
        }
        assert.equal(run.status, 0, run.stderr);
        assert.equal(run.stdout, written.trim() + "\n");
    });

    await t.test("the packed file list names every file the manifest uses", () => {
        const text = fs.readFileSync(path.join(ROOT, "browser", "CMakeLists.txt"), "utf8");
        const block = /set\(PAGEWING_EXTENSION_FILES([^)]*)\)/.exec(text);
        assert.ok(block, "browser/CMakeLists.txt sets no PAGEWING_EXTENSION_FILES");
        const packed = block[1].split(/\s+/).filter(Boolean).sort();
        const used = new Set(["manifest.json", manifest.background.service_worker, ...manifest.background.scripts,
            ...Object.values(manifest.icons), ...Object.values(manifest.action.default_icon)]);
        assert.deepEqual(packed, [...used].sort());
    });
});

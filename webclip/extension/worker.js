// The clip extension's worker: two context-menu entries, each reading the
// page in its tab and handing it to the native host, which posts it to the
// running MV.
const HOST = "com.zv.snipvane";
const PAGE_ENTRY = "mv-page";
const SELECTION_ENTRY = "mv-selection";

chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.removeAll(() => {
    chrome.contextMenus.create({id: PAGE_ENTRY, title: "收藏到MV", contexts: ["page"]});
    chrome.contextMenus.create({id: SELECTION_ENTRY, title: "收藏选中文字到MV", contexts: ["selection"]});
  });
});

chrome.contextMenus.onClicked.addListener((info, tab) => {
  if (!tab || tab.id === undefined) return;
  if (info.menuItemId === PAGE_ENTRY) clip(tab.id, 1);
  else if (info.menuItemId === SELECTION_ENTRY) clip(tab.id, 3);
});

// Runs in the page.
function readPage() {
  const selection = getSelection();
  return {
    url: location.href,
    title: document.title,
    html: document.documentElement ? document.documentElement.innerHTML : "",
    text: String(selection),
    type: selection ? selection.type : "None",
  };
}

// The message for a page (kind 1) or a selection (kind 3), or null when
// there is nothing to clip: a page without an address (about:blank) or
// without HTML, a selection entry with nothing selected.
function clipMessage(page, kind) {
  const url = page.url === "about:blank" ? "" : page.url;
  if (kind === 1) {
    if (!url || !page.html) return null;
    return {kind: 1, url, title: page.title, html: page.html};
  }
  if (page.type === "None" || page.type === "none" || !page.text || !url) return null;
  return {kind: 3, url, title: page.title, text: page.text, html: page.html};
}

function warn() {
  return new Promise((resolve) => {
    chrome.notifications.create({
      type: "basic",
      iconUrl: "icon48.png",
      title: "重要提示",
      message: "请您先启动MV，然后收藏 ！",
    }, () => {
      void chrome.runtime.lastError;
      resolve();
    });
  });
}

// One clip of the tab; tells what happened (for the tests, which cannot
// click a menu).
async function clip(tabId, kind) {
  let page;
  try {
    const [frame] = await chrome.scripting.executeScript({target: {tabId}, func: readPage});
    page = frame && frame.result;
  } catch (e) {
    return {sent: false, reason: "page not readable"};
  }
  const message = page ? clipMessage(page, kind) : null;
  if (!message) return {sent: false, reason: "nothing to clip"};
  let answer;
  try {
    answer = await chrome.runtime.sendNativeMessage(HOST, message);
  } catch (e) {
    answer = {error: "no native host"};
  }
  if (!answer || answer.ok !== true) {
    await warn();
    return {sent: true, answer: answer || {}, warned: true};
  }
  return {sent: true, answer, warned: false};
}

self.clip = clip;

#include "ChatPageServer.h"

#include "Async/Async.h"
#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixBridge.h"
#include "Shell/SorvanixServer.h"
#include "IWebBrowserBackend.h"
#include "Logging/LogMacros.h"
#include "HAL/PlatformMisc.h"
#include "Misc/Crc.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/GameThread.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTestDriver.h"
#include "GenericPlatform/GenericPlatformHttp.h"
#include "HttpHeadGatedServer.h"
#include "Misc/SecureRandom.h"
#include "NativeWindowForms.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SWindow.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Styling/SlateTypes.h"
#include "WebBrowserModule.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

DEFINE_LOG_CATEGORY_STATIC(LogChatPageServer, Log, All);

namespace
{
	constexpr double PageGraceSeconds = 30.0;
	/** Ticks further apart than this mean the editor hung in between: absence is measured afresh from the tick after. */
	constexpr double HangSeconds = 2.0;
	constexpr size_t MaxCallBody = 32u * 1024u * 1024u + 64u * 1024u;
	/**
	 * The game thread tells each page it is alive this often: the page counts the editor gone after a
	 * few missed beats, so a hang shows there whether or not its stream is still open.
	 */
	constexpr double HeartbeatSeconds = 2.0;
	/** A stream with nothing to send writes a comment this often, so a connection that is gone is noticed; the page takes no beat from it. */
	constexpr int KeepAliveSeconds = 2;
	/** Requests served at once; an open page's stream holds one for as long as the page is open. */
	constexpr int StreamThreads = 48;
	/**
	 * What one page may leave unread on top of what its load handed it: a page that reads less than the
	 * editor tells it (a stalled or very slow tab) would otherwise grow the editor without end. Past this
	 * the page is closed as one gone for the grace period is, and it reopens from what the editor keeps.
	 */
	constexpr size_t MaxUnreadScriptBytes = 16u * 1024u * 1024u;

	std::string ToUtf8(const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text);
		return std::string(Utf8.Get(), Utf8.Length());
	}

	FString FromUtf8(const std::string& Text)
	{
		const FUTF8ToTCHAR Converted(Text.data(), static_cast<int32>(Text.size()));
		return FString(Converted.Length(), Converted.Get());
	}

	/** A JSON string literal of UTF-8 text (the text is valid UTF-8 from our own strings). */
	std::string JsonQuote(const std::string& Text)
	{
		std::string Out = "\"";
		for (const unsigned char Char : Text)
		{
			switch (Char)
			{
			case '"': Out += "\\\""; break;
			case '\\': Out += "\\\\"; break;
			case '\n': Out += "\\n"; break;
			case '\r': Out += "\\r"; break;
			case '\t': Out += "\\t"; break;
			case '<': Out += "\\u003c"; break;
			default:
				if (Char < 0x20)
				{
					char Buffer[8];
					std::snprintf(Buffer, sizeof(Buffer), "\\u%04x", Char);
					Out += Buffer;
				}
				else
				{
					Out += static_cast<char>(Char);
				}
			}
		}
		// U+2028 and U+2029 end lines in older script parsers.
		for (const char* Separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"})
		{
			for (size_t At = Out.find(Separator); At != std::string::npos; At = Out.find(Separator, At))
			{
				Out.replace(At, 3, Separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
			}
		}
		return Out + "\"";
	}

	std::string RandomHex(int Bytes)
	{
		std::vector<uint8> Buffer(Bytes);
		if (!FSecureRandom::GetBytes(Buffer.data(), Bytes))
		{
			return std::string();
		}
		static const char* Digits = "0123456789abcdef";
		std::string Out;
		for (const uint8 Byte : Buffer)
		{
			Out += Digits[Byte >> 4];
			Out += Digits[Byte & 15];
		}
		return Out;
	}

	bool ConstantTimeEquals(const std::string& A, const std::string& B)
	{
		if (A.size() != B.size())
		{
			return false;
		}
		unsigned char Diff = 0;
		for (size_t Index = 0; Index < A.size(); ++Index)
		{
			Diff |= static_cast<unsigned char>(A[Index] ^ B[Index]);
		}
		return Diff == 0;
	}

	/** Runs Work on the game thread and waits for its answer; empty when the server stops first. */
	template <typename T>
	bool RunOnGameThread(TFunction<T()> Work, const std::atomic<bool>& bStopping, T& OutValue)
	{
		auto Promise = std::make_shared<std::promise<T>>();
		std::future<T> Future = Promise->get_future();
		AsyncTask(ENamedThreads::GameThread, [Promise, Work = MoveTemp(Work)]() { Promise->set_value(Work()); });
		while (Future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
		{
			if (bStopping.load())
			{
				return false;
			}
		}
		OutValue = Future.get();
		return true;
	}
}

/**
 * One page's web view as the browser sees it: the document the panel loaded, the bound bridge,
 * and the ordered scripts waiting for the page's stream.
 */
class FHostBrowserBackend : public IWebBrowserBackend
{
public:
	/** Stands in the script queue for "the bridge is bound now"; never a script text. */
	static inline const std::string BindMarker = std::string("\0bind", 5);
	/** Starts an entry of the script queue that carries the native windows' forms, not a script. */
	static inline const std::string FormsMarker = std::string("\0forms", 6);
	/** Stands in the script queue for the game thread's beat; never a script text. */
	static inline const std::string BeatMarker = std::string("\0beat", 5);

	virtual FName GetBackendType() const override { return FName(TEXT("HostPage")); }

	virtual void LoadURL(const FString& NewURL) override
	{
		FString Document;
		const FString Prefix = TEXT("file://");
		if (NewURL.StartsWith(Prefix, ESearchCase::CaseSensitive) && !FFileHelper::LoadFileToString(Document, *FGenericPlatformHttp::UrlDecode(NewURL.Mid(Prefix.Len()))))
		{
			UE_LOG(LogChatPageServer, Error, TEXT("Cannot read the page %s"), *NewURL);
		}
		BeginLoad(NewURL, Document);
	}

	virtual void LoadString(const FString& Contents, const FString& DummyURL) override { BeginLoad(DummyURL, Contents); }
	virtual void Reload() override { bLoaded = false; }

	virtual void ExecuteJavascript(const FString& Script) override
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Queue(ToUtf8(Script));
	}

	virtual void BindUObject(const FString& Name, UObject* Object, bool) override
	{
		BoundName = Name;
		BoundObject = Object;
		// The page defines window.ue.<name> when the stream reaches this point, before the scripts that follow.
		std::lock_guard<std::mutex> Lock(Mutex);
		bLoading = true;
		UnreadBeforeLoad = UnreadBytes;
		Queue(BindMarker);
	}

	virtual void UnbindUObject(const FString& Name, UObject* Object, bool) override
	{
		if (Name.Equals(BoundName, ESearchCase::IgnoreCase) && Object == BoundObject)
		{
			BoundObject = nullptr;
		}
	}

	virtual FString GetUrl() const override { return Url; }
	virtual bool IsLoaded() const override { return bLoaded; }
	virtual bool IsLoading() const override { return !bLoaded; }

	virtual void CloseBrowser() override
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		bClosed = true;
		Wake.notify_all();
	}

	/** The browser has the page and its stream: the load-completed event fires (game thread). */
	void FinishLoad()
	{
		bLoaded = true;
		BoundObject = nullptr;
		LoadCompletedEvent.ExecuteIfBound();
	}

	/**
	 * Ends what the panel hands a page that loaded, from the binding on: the scripts it kept, the
	 * running answer replayed, the initial state. They are the page's to read at its pace; it may leave
	 * the bound unread on top of them. Game thread, between the panel's tasks.
	 */
	void EndLoad()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (!bLoading)
		{
			return;
		}
		bLoading = false;
		LoadBytes = UnreadBytes > UnreadBeforeLoad ? UnreadBytes - UnreadBeforeLoad : 0;
		CheckUnread();
	}

	/** A call of window.ue.sorvanix (game thread); refused before the bridge is bound. */
	bool Call(const FString& Name, const TArray<FString>& Args, FString& OutResult)
	{
		if (!bLoaded || BoundObject == nullptr || !BoundName.Equals(TEXT("sorvanix"), ESearchCase::IgnoreCase))
		{
			return false;
		}
		return IWebBrowserModule::Get().GetSingleton()->InvokeBoundObject(BoundObject, Name, Args, OutResult);
	}

	/** A console message of the page, raised as an embedded browser raises it (game thread). */
	void ReportConsole(const FString& Message, const FString& Source, int32 Line, EWebBrowserConsoleLogSeverity Severity)
	{
		ConsoleMessageEvent.ExecuteIfBound(Message, Source.IsEmpty() ? Url : Source, Line, Severity);
	}

	std::string GetDocument() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Document;
	}

	/** Starts a new stream; the previous one of this page ends. */
	uint64 OpenStream()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// A beat queued before the stream opened is old news: the new stream hears the next tick's.
		RemoveWaiting([](const std::string& Entry) { return Entry == BeatMarker; });
		++Generation;
		Wake.notify_all();
		return Generation;
	}

	/** The next script for the stream of that generation: empty text after a quiet wait; false when the stream is over. */
	bool NextScript(uint64 StreamGeneration, std::string& OutScript, const std::atomic<bool>& bStopping)
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		Wake.wait_for(Lock, std::chrono::seconds(KeepAliveSeconds), [&]() { return !Scripts.empty() || bClosed || Generation != StreamGeneration || bStopping.load(); });
		if (bClosed || bOverrun || Generation != StreamGeneration || bStopping.load())
		{
			return false;
		}
		OutScript.clear();
		if (!Scripts.empty())
		{
			UnreadBytes -= EntryBytes(Scripts.front());
			OutScript = std::move(Scripts.front());
			Scripts.pop_front();
			if (Scripts.empty())
			{
				LoadBytes = 0;
			}
		}
		return true;
	}

	/** Queues the forms of the open windows for the page; an older reading still waiting is dropped. */
	void SendForms(const std::string& Snapshot)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		RemoveWaiting([](const std::string& Entry) { return Entry.rfind(FormsMarker, 0) == 0; });
		Queue(FormsMarker + Snapshot);
	}

	/** Queues the game thread's beat; one still waiting is not doubled. Game thread. */
	void SendBeat()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (std::find(Scripts.begin(), Scripts.end(), BeatMarker) == Scripts.end())
		{
			Queue(BeatMarker);
		}
	}

	/**
	 * Whether the page left more unread than it may: its scripts were dropped and its stream ends, so
	 * the page is to be closed and reopen from what the editor keeps. OutScripts and OutBytes say what was
	 * dropped.
	 */
	bool IsOverrun(size_t& OutScripts, size_t& OutBytes) const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		OutScripts = DroppedScripts;
		OutBytes = DroppedBytes;
		return bOverrun;
	}

	void WakeAll()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Wake.notify_all();
	}

private:
	/** What an entry of the queue holds of the editor's memory. */
	static size_t EntryBytes(const std::string& Entry) { return sizeof(std::string) + Entry.capacity(); }

	/** Adds an entry for the stream; nothing once the page is overrun. Mutex held. */
	void Queue(std::string Entry)
	{
		if (bOverrun)
		{
			return;
		}
		UnreadBytes += EntryBytes(Entry);
		Scripts.push_back(std::move(Entry));
		CheckUnread();
		Wake.notify_all();
	}

	/** Drops the waiting entries Match picks. Mutex held. */
	template <typename MatchType>
	void RemoveWaiting(MatchType&& Match)
	{
		for (auto It = Scripts.begin(); It != Scripts.end();)
		{
			if (Match(*It))
			{
				UnreadBytes -= EntryBytes(*It);
				It = Scripts.erase(It);
			}
			else
			{
				++It;
			}
		}
	}

	/**
	 * Past the bound the queue is given back at once and the stream ends; the page is closed on the next
	 * tick. The next entry does not count: one script larger than the bound (a big tool result) is the
	 * page's to read. Mutex held.
	 */
	void CheckUnread()
	{
		if (bLoading || bOverrun || Scripts.empty() || UnreadBytes - EntryBytes(Scripts.front()) <= MaxUnreadScriptBytes + LoadBytes)
		{
			return;
		}
		bOverrun = true;
		DroppedScripts = Scripts.size();
		DroppedBytes = UnreadBytes;
		std::deque<std::string>().swap(Scripts);
		UnreadBytes = 0;
		Wake.notify_all();
	}

	void BeginLoad(const FString& NewUrl, const FString& Contents)
	{
		Url = NewUrl;
		bLoaded = false;
		BoundObject = nullptr;
		std::lock_guard<std::mutex> Lock(Mutex);
		Document = ToUtf8(Contents);
	}

	// Game thread.
	FString Url;
	bool bLoaded = false;
	FString BoundName;
	UObject* BoundObject = nullptr;

	// Shared with the listener's threads.
	mutable std::mutex Mutex;
	std::condition_variable Wake;
	std::string Document;
	std::deque<std::string> Scripts;
	/** What the waiting entries hold, and how much of it the last load handed over; LoadBytes ends when the page has read all. */
	size_t UnreadBytes = 0;
	size_t LoadBytes = 0;
	/** The panel is handing the page what a load sends (since the binding): the bound is checked once it is done. */
	bool bLoading = false;
	size_t UnreadBeforeLoad = 0;
	bool bOverrun = false;
	size_t DroppedScripts = 0;
	size_t DroppedBytes = 0;
	uint64 Generation = 0;
	bool bClosed = false;
};

namespace
{
	const char* const ContentSecurityPolicy =
		"default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
		"font-src 'self' data:; connect-src 'self'; frame-src 'none'; frame-ancestors 'none'; object-src 'none'; "
		"base-uri 'none'; form-action 'none'";

	/** Defines window.ue.sorvanix after load, forwards calls, and runs the panel's scripts in order. */
	const char* const BridgeScriptBody = R"JS(
  var base = location.pathname.replace(/[^\/]*$/, '');
  function call(name, args) {
    return fetch(base + 'call', {method: 'POST', headers: {'Content-Type': 'application/json'}, credentials: 'same-origin',
      body: JSON.stringify({name: name, args: args})}).then(function (reply) {
        // A refusal the server made before the call reached the editor (a body cut short, one too
        // large) has no answer in it: the call fails naming the status, not the parse.
        return reply.text().then(function (text) {
          var answer = null;
          try { answer = JSON.parse(text); } catch (error) { answer = null; }
          if (!reply.ok || !answer) { throw new Error((answer && answer.error) || ('the editor did not answer ' + name + ' (HTTP ' + reply.status + ')')); }
          return answer.result === null ? undefined : answer.result;
        });
      }, function (error) { lost(); throw error; });
  }
  // A pasted or dropped picture goes to the editor as the file it is, not through a bridge call:
  // answers {name, media_type}, or fails with the editor's reason.
  function storePicture(blob) {
    return fetch(base + 'picture', {method: 'POST', headers: {'Content-Type': 'application/octet-stream'}, credentials: 'same-origin', body: blob})
      .then(function (reply) {
        return reply.json().catch(function () { return {}; }).then(function (answer) {
          if (!reply.ok) { throw new Error(answer.error || ('the editor refused the picture (HTTP ' + reply.status + ')')); }
          return answer;
        });
      }, function (error) { lost(); throw error; });
  }
  function define() {
    var bridge = {};
    names.forEach(function (name) { bridge[name] = function () { return call(name, Array.prototype.slice.call(arguments)); }; });
    window.ue = window.ue || {};
    window.ue.sorvanix = Object.freeze(bridge);
    window.ue.storePicture = storePicture;
  }
  // The page is told when the editor stops answering (its stream ends or its beat stops for a few
  // seconds) and when it answers again, so it can keep what is typed and offer no run actions meanwhile.
  var link = {connected: true, last: Date.now(), watch: 0};
  function tell(connected) {
    if (link.connected === connected) { return; }
    link.connected = connected;
    if (typeof window.onEditorConnection === 'function') { window.onEditorConnection(connected); }
  }
  function lost() { tell(false); }
  function heard() { link.last = Date.now(); tell(true); }
  function bind() {
    var stream = new EventSource(base + 'stream');
    stream.addEventListener('bind', function () { heard(); define(); });
    stream.addEventListener('beat', heard);
    stream.addEventListener('windows', function (event) { heard(); showForms(JSON.parse(event.data)); });
    stream.onmessage = function (event) {
      heard();
      var element = document.createElement('script');
      element.textContent = JSON.parse(event.data);
      document.head.appendChild(element);
      element.remove();
    };
    stream.onerror = function () {
      if (stream.readyState !== EventSource.OPEN) { lost(); }
      if (stream.readyState === EventSource.CLOSED) { revive(); }
    };
    clearInterval(link.watch);
    link.watch = setInterval(function () { if (Date.now() - link.last > 3 * 2000 + 500) { lost(); } }, 1000);
  }
  // The stream was refused, so the browser will not ask for it again: while the editor still knows
  // this page, listen again; once it has closed the page, reload, and the address leads to a live page
  // that takes up what this one kept.
  function revive() {
    setTimeout(function () {
      fetch(base + 'bridge.js', {credentials: 'same-origin', cache: 'no-store'}).then(function (reply) {
        if (reply.status === 404) { location.reload(); } else { bind(); }
      }, revive);
    }, 2000);
  }
  // The module's native windows, drawn over the page as simple forms. Every input goes to the host
  // in order; the forms come back after each input and whenever a window changes by itself.
  var forms = {version: 0, state: null, pending: 0, chain: Promise.resolve(), layer: null, focusBack: null};
  function formsLayer() {
    if (!forms.layer) {
      forms.layer = document.createElement('div');
      forms.layer.id = 'sorvanWindows';
      forms.layer.style.cssText = 'position:fixed;top:34px;right:10px;z-index:2147483000;display:flex;flex-direction:column;gap:10px;' +
        'max-height:calc(100vh - 44px);overflow:auto;font:12px system-ui;color:#ddd';
      document.body.appendChild(forms.layer);
    }
    return forms.layer;
  }
  function sendInput(input) {
    forms.pending++;
    forms.chain = forms.chain.then(function () {
      return fetch(base + 'window', {method: 'POST', headers: {'Content-Type': 'application/json'}, credentials: 'same-origin', body: JSON.stringify(input)})
        .then(function (reply) { return reply.json(); })
        .then(function (answer) { if (answer.forms) { forms.state = answer.forms; } }, function () {});
    }).then(function () {
      forms.pending--;
      showForms(forms.state);
    });
  }
  // Puts the elements into the container in order, moving only what is out of place (a focused box keeps its focus).
  function place(container, elements) {
    var wanted = new Set(elements);
    Array.prototype.slice.call(container.children).forEach(function (child) { if (!wanted.has(child)) { child.remove(); } });
    elements.forEach(function (element, index) {
      if (container.children[index] !== element) { container.insertBefore(element, container.children[index] || null); }
    });
  }
  function makeItem(item, windowId) {
    var element;
    var send = function (input) { input.window = windowId; input.widget = item.id; sendInput(input); };
    if (item.kind === 'text') {
      element = document.createElement('div');
    } else if (item.kind === 'textbox' || item.kind === 'multiline') {
      element = document.createElement(item.kind === 'multiline' ? 'textarea' : 'input');
      element.style.cssText = 'flex:1;min-width:0;box-sizing:border-box;width:100%;background:#111;color:#eee;border:1px solid #555;padding:3px 5px;font:inherit';
      if (item.kind === 'multiline') { element.rows = 6; }
      element.addEventListener('input', function () { send({action: 'type', value: element.value}); });
      element.addEventListener('blur', function () { if (element.isConnected) { send({action: 'commit', value: 'focus'}); } });
      if (item.kind === 'textbox') {
        element.addEventListener('keydown', function (event) { if (event.key === 'Enter') { send({action: 'commit', value: 'enter'}); } });
      }
    } else if (item.kind === 'checkbox') {
      element = document.createElement('label');
      element.style.cssText = 'display:flex;gap:6px;align-items:flex-start';
      var box = document.createElement('input');
      box.type = 'checkbox';
      box.addEventListener('change', function () { send({action: 'toggle', value: box.checked}); });
      element.appendChild(box);
      element.appendChild(document.createElement('span'));
    } else if (item.kind === 'button') {
      element = document.createElement('button');
      element.type = 'button';
      element.addEventListener('click', function () { send({action: 'click'}); });
    } else {
      element = document.createElement('div');
      element.style.cssText = 'display:flex;gap:6px;align-items:center';
    }
    element.dataset.widgetId = item.id;
    element.dataset.kind = item.kind;
    return element;
  }
  function updateItem(element, item, windowId, existing) {
    // While inputs are on their way the boxes keep what is typed; the answer to the last one settles them.
    var quiet = forms.pending === 0;
    if (item.kind === 'text') {
      element.textContent = item.text;
      element.style.color = item.color === 'subdued' ? '#8c8c8c' : item.color;
      element.style.fontWeight = item.bold ? 'bold' : '';
      element.style.fontStyle = item.italic ? 'italic' : '';
      element.style.fontSize = Math.round(item.size * 4 / 3) + 'px';
      element.dataset.color = item.color;
    } else if (item.kind === 'textbox' || item.kind === 'multiline') {
      element.placeholder = item.hint;
      element.readOnly = item.readOnly;
      if (item.password) {
        // The host never sends a key back: the box keeps what was typed here until the host empties it.
        element.type = 'password';
        if (quiet && element.value.length !== item.length) { element.value = ''; }
      } else if (quiet && element.value !== item.text) {
        element.value = item.text;
      }
    } else if (item.kind === 'checkbox') {
      element.firstChild.checked = item.checked;
      element.firstChild.disabled = !item.enabled;
      element.lastChild.textContent = item.label;
    } else if (item.kind === 'button') {
      element.textContent = item.label;
    } else if (item.kind === 'row') {
      place(element, item.items.map(function (child) { return renderItem(child, windowId, existing); }));
    }
    element.disabled = !item.enabled;
  }
  function renderItem(item, windowId, existing) {
    var element = existing[item.id];
    if (!element || element.dataset.kind !== item.kind) { element = makeItem(item, windowId); }
    updateItem(element, item, windowId, existing);
    return element;
  }
  function renderWindow(form, existing) {
    var frame = existing['w' + form.id];
    if (!frame) {
      frame = document.createElement('section');
      frame.dataset.windowId = form.id;
      frame.style.cssText = 'width:460px;background:#252526;border:1px solid #555;box-shadow:0 4px 18px rgba(0,0,0,.6)';
      var bar = document.createElement('div');
      bar.style.cssText = 'display:flex;align-items:center;background:#333;padding:4px 6px;font-weight:bold';
      var title = document.createElement('span');
      title.style.flex = '1';
      bar.appendChild(title);
      var close = document.createElement('button');
      close.type = 'button';
      close.textContent = '\u00d7';
      close.title = 'Close';
      close.dataset.sorvanClose = '';
      close.addEventListener('click', function () { sendInput({window: form.id, action: 'close'}); });
      bar.appendChild(close);
      var body = document.createElement('div');
      body.style.cssText = 'display:flex;flex-direction:column;gap:6px;padding:10px 12px';
      frame.appendChild(bar);
      frame.appendChild(body);
    }
    frame.dataset.title = form.title;
    frame.firstChild.firstChild.textContent = form.title;
    frame.firstChild.lastChild.style.display = form.closable ? '' : 'none';
    place(frame.lastChild, form.items.map(function (item) { return renderItem(item, form.id, existing); }));
    return frame;
  }
  function showForms(state) {
    if (!state || state.version < forms.version) { return; }
    forms.version = state.version;
    forms.state = state;
    var layer = formsLayer();
    var existing = {};
    Array.prototype.forEach.call(layer.querySelectorAll('[data-widget-id]'), function (element) { existing[element.dataset.widgetId] = element; });
    Array.prototype.forEach.call(layer.children, function (frame) { existing['w' + frame.dataset.windowId] = frame; });
    var before = Array.prototype.slice.call(layer.children);
    place(layer, state.windows.map(function (form) { return renderWindow(form, existing); }));
    layer.dataset.version = state.version;
    moveFocus(layer, before);
  }
  // A window that opens takes the focus, as a native window would; when the last one closes, the
  // focus goes back to where it was (or to the message box).
  function moveFocus(layer, before) {
    var opened = Array.prototype.filter.call(layer.children, function (frame) { return before.indexOf(frame) < 0; });
    if (opened.length) {
      if (!layer.contains(document.activeElement)) { forms.focusBack = document.activeElement; }
      var target = opened[opened.length - 1].querySelector('input, textarea, button:not([data-sorvan-close])') || opened[opened.length - 1].querySelector('button');
      if (target) { target.focus(); }
      return;
    }
    if (!layer.children.length && before.length && (!document.activeElement || document.activeElement === document.body || !document.activeElement.isConnected)) {
      var back = forms.focusBack && forms.focusBack.isConnected && forms.focusBack !== document.body ? forms.focusBack : document.getElementById('composer');
      forms.focusBack = null;
      if (back && typeof back.focus === 'function') { back.focus(); }
    }
  }
  // The panel's toolbar, drawn by the host around the page: each button presses the panel's own.
  function toolbar() {
    var bar = document.createElement('div');
    bar.style.cssText = 'display:flex;justify-content:flex-end;gap:8px;padding:3px 6px;background:#1b1b1b;border-bottom:1px solid #333;font:12px system-ui';
    ['Docs', 'Keystore', 'Report Bug'].forEach(function (label) {
      var button = document.createElement('button');
      button.textContent = label;
      button.dataset.sorvanToolbar = label;
      button.addEventListener('click', function () {
        fetch(base + 'toolbar', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({button: label})})
          .then(function (reply) { return reply.json(); })
          .then(function (answer) { if (answer.forms) { showForms(answer.forms); } }, function () {});
      });
      bar.appendChild(button);
    });
    document.body.insertBefore(bar, document.body.firstChild);
  }
  // The page's console goes to the host, as an embedded browser reports it to the editor's log.
  function forwardConsole() {
    var sending = false;
    function send(level, message, source, line) {
      if (sending) { return; }
      sending = true;
      try {
        fetch(base + 'console', {method: 'POST', headers: {'Content-Type': 'application/json'}, credentials: 'same-origin',
          body: JSON.stringify({level: level, message: String(message), source: source || '', line: line || 0})}).catch(function () {});
      } finally { sending = false; }
    }
    ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
      var original = console[level];
      console[level] = function () {
        send(level, Array.prototype.map.call(arguments, function (part) {
          if (typeof part === 'string') { return part; }
          try { return JSON.stringify(part); } catch (error) { return String(part); }
        }).join(' '));
        return original.apply(console, arguments);
      };
    });
    window.addEventListener('error', function (event) { send('error', event.message, event.filename, event.lineno); });
  }
  forwardConsole();
  function start() { toolbar(); bind(); }
  if (document.readyState === 'complete') { start(); } else { window.addEventListener('load', start); }
})();
)JS";

	/** What an address of a page the editor no longer has answers: it says so and opens a live page. */
	std::string ClosedPageHtml(const std::string& OpenAddress)
	{
		return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Chat page closed</title></head>\n"
			"<body style=\"background:#1e1e1e;color:#ddd;font:14px system-ui;padding:24px\"><main>\n"
			"<h1 style=\"font-size:18px\">This chat page was closed</h1>\n"
			"<p id=\"closedNote\">The editor closed this page while it could not reach it. A new page opens in its place, with this page's "
			"conversations and the messages you had not sent yet.</p>\n"
			"<p><a id=\"openLive\" href=\"" + OpenAddress + "\">Open a new chat page</a></p>\n"
			"</main><script>location.replace(document.getElementById('openLive').href);</script></body></html>\n";
	}

	/** The page copy with the bridge script placed first in its head. */
	std::string WithBridgeScript(const std::string& Document)
	{
		const std::string Tag = "<script src=\"bridge.js\"></script>";
		const size_t Head = Document.find("<head>");
		if (Head != std::string::npos)
		{
			return Document.substr(0, Head + 6) + Tag + Document.substr(Head + 6);
		}
		return Tag + Document;
	}
}

class FChatPageServerImpl
{
public:
	struct FPage
	{
		TSharedPtr<SSorvanixPanel> Panel;
		TSharedPtr<FHostBrowserBackend> Backend;
		int32 Streams = 0;
		double GoneSince = 0.0;
		/** The page's stream ended (or never came) since the last tick: its absence starts at the next one. */
		bool bGoneSinceNextTick = true;
	};

	bool Start()
	{
		Token = RandomHex(32);
		if (Token.empty())
		{
			return false;
		}
		IWebBrowserModule::Get().GetSingleton()->SetBackendFactory([this](const FWebBrowserBackendSettings&) -> TSharedRef<IWebBrowserBackend>
		{
			const TSharedRef<FHostBrowserBackend> Backend = MakeShared<FHostBrowserBackend>();
			LastBackend = Backend;
			return Backend;
		});
		Server.set_payload_max_length(MaxCallBody);
		// A body is waited for outside the threads that serve calls and streams, once its head showed the token.
		Server.SetBodyWaitCheck([this](const httplib::Request& Head) { return IsAllowed(Head); });
		Server.set_pre_routing_handler([this](const httplib::Request& Request, httplib::Response& Response)
		{
			// Browsers ask for the site's icon at the root, without the token: it has none, and says so plainly.
			if (Request.method == "GET" && Request.path == "/favicon.ico")
			{
				Response.status = 204;
				return httplib::Server::HandlerResponse::Handled;
			}
			if (!IsAllowed(Request))
			{
				return Refuse(Response, 403, "forbidden");
			}
			// A connection that showed the token is never among those closed when too many others wait.
			FHeadGatedHttpServer::AdmitCurrentConnection();
			return httplib::Server::HandlerResponse::Unhandled;
		});
		Server.Get(R"(/([0-9a-f]+)/)", [this](const httplib::Request& Request, httplib::Response& Response) { OpenPage(Request, Response); });
		Server.Get(R"(/([0-9a-f]+)/page/([0-9a-f]+)/)", [this](const httplib::Request& Request, httplib::Response& Response) { ServePage(Request, Response); });
		Server.Get(R"(/([0-9a-f]+)/page/([0-9a-f]+)/bridge.js)", [this](const httplib::Request& Request, httplib::Response& Response) { ServeBridge(Request, Response); });
		Server.Get(R"(/([0-9a-f]+)/page/([0-9a-f]+)/stream)", [this](const httplib::Request& Request, httplib::Response& Response) { ServeStream(Request, Response); });
		Server.Post(R"(/([0-9a-f]+)/page/([0-9a-f]+)/toolbar)", [this](const httplib::Request& Request, httplib::Response& Response) { ServeToolbar(Request, Response); });
		Server.Post(R"(/([0-9a-f]+)/page/([0-9a-f]+)/call)", [this](const httplib::Request& Request, httplib::Response& Response) { ServeCall(Request, Response); });
		Server.Post(R"(/([0-9a-f]+)/page/([0-9a-f]+)/window)", [this](const httplib::Request& Request, httplib::Response& Response) { ServeWindowInput(Request, Response); });
		Server.Post(R"(/([0-9a-f]+)/page/([0-9a-f]+)/console)", [this](const httplib::Request& Request, httplib::Response& Response) { ServeConsole(Request, Response); });
		Server.Post(R"(/([0-9a-f]+)/page/([0-9a-f]+)/picture)", [this](const httplib::Request& Request, httplib::Response& Response) { ServePicture(Request, Response); });
		// Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let two editors share one port.
		Server.set_socket_options([](socket_t Socket)
		{
			int Yes = 1;
			setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
		});
		// The page keeps what the user typed in its own storage, which belongs to its address: the same
		// port at every start of this project lets a page opened after a restart offer it again.
		const int Preferred = PreferredPort();
		Port = Server.bind_to_port("127.0.0.1", Preferred) ? Preferred : Server.bind_to_any_port("127.0.0.1");
		if (Port <= 0)
		{
			return false;
		}
		if (Port != Preferred)
		{
			UE_LOG(LogChatPageServer, Warning, TEXT("Chat page port %d is taken; using %d (text a page kept while the editor was gone is not offered here)"), Preferred, Port);
		}
		Server.WidenListenBacklog();
		Listener = std::thread([this]()
		{
			Server.listen_after_bind();
			bListenerEnded.store(true);
		});
		// The library's stop only ends a loop that is already running: a stop that came first would leave it listening.
		while (!Server.is_running() && !bListenerEnded.load())
		{
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		return true;
	}

	void Stop()
	{
		bStopping.store(true);
		for (auto& Pair : Pages)
		{
			Pair.second.Backend->WakeAll();
		}
		Server.stop();
		if (Listener.joinable())
		{
			Listener.join();
		}
		// The listener's last tasks name this server: they run while it still exists.
		FGameThread::ProcessPending();
		Pages.clear();
		{
			std::lock_guard<std::mutex> Lock(PagesMutex);
			PageBackends.clear();
		}
		IWebBrowserModule::Get().GetSingleton()->SetBackendFactory(nullptr);
	}

	FString GetAddress() const
	{
		return FString::Printf(TEXT("http://127.0.0.1:%d/%s/"), Port, *FromUtf8(Token));
	}

	void Tick(float DeltaTime, double Now)
	{
		// A page cannot reach an editor that does not tick: its absence counts on the wall clock from the
		// moment the editor ticks again, never across a hang.
		const bool bTickingAgain = Now - LastTickTime > HangSeconds;
		for (auto It = Pages.begin(); It != Pages.end();)
		{
			FPage& Page = It->second;
			if (Page.Streams == 0 && (Page.bGoneSinceNextTick || bTickingAgain))
			{
				Page.GoneSince = Now;
				Page.bGoneSinceNextTick = false;
			}
			Page.Backend->EndLoad();
			size_t DroppedScripts = 0;
			size_t DroppedBytes = 0;
			if (Page.Backend->IsOverrun(DroppedScripts, DroppedBytes))
			{
				// Its stream has ended: the page finds itself closed and reopens as a live page, which reads
				// its conversations, the running answer, the queue and the review from the editor again.
				UE_LOG(LogChatPageServer, Warning, TEXT("Chat page %s closed: it read too little of what the editor sent (%llu scripts, %llu KB unread); it reopens with what the editor keeps"),
					*FromUtf8(It->first), (unsigned long long)DroppedScripts, (unsigned long long)(DroppedBytes / 1024));
				It = ClosePage(It);
				continue;
			}
			if (Page.Streams == 0 && Now - Page.GoneSince >= PageGraceSeconds)
			{
				UE_LOG(LogChatPageServer, Log, TEXT("Chat page %s closed"), *FromUtf8(It->first));
				It = ClosePage(It);
				continue;
			}
			Page.Panel->Tick(FGeometry(), Now, DeltaTime);
			++It;
		}
		// The beat comes from here, not from the listener: a page hears it only while the editor ticks.
		if (Now >= NextBeatTime)
		{
			for (auto& Pair : Pages)
			{
				Pair.second.Backend->SendBeat();
			}
			NextBeatTime = Now + HeartbeatSeconds;
		}
		// Windows change on their own too (a status line after an answer, a window closing itself);
		// with no page open there is nobody to tell, and a page that connects reads them afresh.
		if (!Pages.empty())
		{
			PublishForms();
		}
		LastTickTime = Now;
	}

	int32 NumPages() const { return static_cast<int32>(Pages.size()); }

private:
	/** Forgets the page: its address then answers that it was closed (game thread). */
	std::map<std::string, FPage>::iterator ClosePage(std::map<std::string, FPage>::iterator It)
	{
		{
			std::lock_guard<std::mutex> Lock(PagesMutex);
			PageBackends.erase(It->first);
		}
		return Pages.erase(It);
	}

	static httplib::Server::HandlerResponse Refuse(httplib::Response& Response, int Status, const char* Error)
	{
		Response.status = Status;
		Response.set_content(std::string("{\"error\":\"") + Error + "\"}", "application/json");
		return httplib::Server::HandlerResponse::Handled;
	}

	/** SORVANIX_PAGE_PORT when it names a port, else one of 61000-64999 taken from the project folder (above the usual ephemeral range). */
	static int PreferredPort()
	{
		const int32 Asked = FCString::Atoi(*FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_PAGE_PORT")));
		if (Asked >= 1 && Asked <= 65535)
		{
			return Asked;
		}
		return 61000 + static_cast<int>(FCrc::StrCrc32(*FPaths::ConvertRelativePathToFull(FPaths::ProjectDir())) % 4000u);
	}

	bool IsLoopbackAuthority(const std::string& Authority) const
	{
		const std::string PortText = ":" + std::to_string(Port);
		return Authority == "127.0.0.1" + PortText || Authority == "localhost" + PortText;
	}

	/** The token in the path, the Host and Origin of this listener, and no request from another site. */
	bool IsAllowed(const httplib::Request& Request) const
	{
		const std::string Prefix = "/" + Token + "/";
		if (Request.path.size() < Prefix.size() || !ConstantTimeEquals(Request.path.substr(0, Prefix.size()), Prefix))
		{
			return false;
		}
		if (!IsLoopbackAuthority(Request.get_header_value("Host")))
		{
			return false;
		}
		const std::string Origin = Request.get_header_value("Origin");
		if (Request.has_header("Origin") && !(Origin.rfind("http://", 0) == 0 && IsLoopbackAuthority(Origin.substr(7))))
		{
			return false;
		}
		const std::string Site = Request.get_header_value("Sec-Fetch-Site");
		if (!Site.empty() && Site != "same-origin" && Site != "none")
		{
			return false;
		}
		// A call must say where it comes from: browsers send Origin with every POST.
		return Request.method != "POST" || Request.has_header("Origin");
	}

	std::string ClosedPage() const
	{
		return ClosedPageHtml("/" + Token + "/");
	}

	static void SetPageHeaders(httplib::Response& Response)
	{
		Response.set_header("Content-Security-Policy", ContentSecurityPolicy);
		Response.set_header("Referrer-Policy", "no-referrer");
		Response.set_header("X-Content-Type-Options", "nosniff");
		Response.set_header("Cache-Control", "no-store");
	}

	TSharedPtr<FHostBrowserBackend> FindBackend(const std::string& PageId)
	{
		TSharedPtr<FHostBrowserBackend> Backend;
		std::lock_guard<std::mutex> Lock(PagesMutex);
		const auto Found = PageBackends.find(PageId);
		if (Found != PageBackends.end())
		{
			Backend = Found->second;
		}
		return Backend;
	}

	void OpenPage(const httplib::Request&, httplib::Response& Response)
	{
		std::string PageId;
		if (!RunOnGameThread<std::string>([this]() { return MakePage(); }, bStopping, PageId) || PageId.empty())
		{
			Refuse(Response, 503, "no page");
			return;
		}
		Response.set_redirect("/" + Token + "/page/" + PageId + "/", 303);
		Response.set_header("Referrer-Policy", "no-referrer");
	}

	/** A new panel with its own backend (game thread). */
	std::string MakePage()
	{
		const std::string PageId = RandomHex(16);
		LastBackend.Reset();
		FPage Page;
		Page.Panel = SNew(SSorvanixPanel);
		Page.Backend = LastBackend;
		LastBackend.Reset();
		if (!Page.Backend.IsValid())
		{
			return std::string();
		}
		{
			std::lock_guard<std::mutex> Lock(PagesMutex);
			PageBackends[PageId] = Page.Backend;
		}
		Pages[PageId] = MoveTemp(Page);
		UE_LOG(LogChatPageServer, Log, TEXT("Chat page %s opened"), *FromUtf8(PageId));
		return PageId;
	}

	void ServePage(const httplib::Request& Request, httplib::Response& Response)
	{
		const TSharedPtr<FHostBrowserBackend> Backend = FindBackend(Request.matches[2]);
		if (!Backend.IsValid())
		{
			// An address kept in a tab, or reloaded by a page the editor closed: the user reads what
			// happened, and the tab goes on to a live page, which takes up the conversations and unsent
			// messages this tab's storage kept.
			Response.status = 404;
			SetPageHeaders(Response);
			Response.set_content(ClosedPage(), "text/html; charset=utf-8");
			return;
		}
		SetPageHeaders(Response);
		Response.set_content(WithBridgeScript(Backend->GetDocument()), "text/html; charset=utf-8");
	}

	void ServeBridge(const httplib::Request& Request, httplib::Response& Response)
	{
		if (!FindBackend(Request.matches[2]).IsValid())
		{
			Refuse(Response, 404, "no such page");
			return;
		}
		std::string Names = "[";
		for (const FString& Name : USorvanixBridge::GetFunctionNames())
		{
			Names += (Names.size() > 1 ? "," : "") + JsonQuote(ToUtf8(Name));
		}
		SetPageHeaders(Response);
		Response.set_content("(function () {\n  'use strict';\n  var names = " + Names + "];" + BridgeScriptBody, "text/javascript; charset=utf-8");
	}

	void ServeStream(const httplib::Request& Request, httplib::Response& Response)
	{
		const std::string PageId = Request.matches[2];
		const TSharedPtr<FHostBrowserBackend> Backend = FindBackend(PageId);
		if (!Backend.IsValid())
		{
			Refuse(Response, 404, "no such page");
			return;
		}
		const uint64 Generation = Backend->OpenStream();
		// The page is there: the panel binds its bridge and sends what it kept, in order.
		AsyncTask(ENamedThreads::GameThread, [this, PageId, Backend]()
		{
			const auto Found = Pages.find(PageId);
			if (Found != Pages.end())
			{
				++Found->second.Streams;
				Backend->FinishLoad();
				PublishForms();
				Backend->SendForms(ToUtf8(Forms.GetSnapshot()));
			}
		});
		Response.set_header("Cache-Control", "no-store");
		Response.set_chunked_content_provider("text/event-stream",
			[this, Backend, Generation](size_t, httplib::DataSink& Sink)
			{
				std::string Script;
				if (!Backend->NextScript(Generation, Script, bStopping))
				{
					Sink.done();
					return true;
				}
				const std::string Event = Script.empty() ? std::string(": quiet\n\n")
					: Script == FHostBrowserBackend::BeatMarker ? std::string("event: beat\ndata: \n\n")
					: Script == FHostBrowserBackend::BindMarker ? std::string("event: bind\ndata: sorvanix\n\n")
					: Script.rfind(FHostBrowserBackend::FormsMarker, 0) == 0 ? "event: windows\ndata: " + Script.substr(FHostBrowserBackend::FormsMarker.size()) + "\n\n"
					: "data: " + JsonQuote(Script) + "\n\n";
				return Sink.write(Event.data(), Event.size());
			},
			[this, PageId](bool)
			{
				UE_LOG(LogChatPageServer, Log, TEXT("Chat page %s stream ended"), *FromUtf8(PageId));
				AsyncTask(ENamedThreads::GameThread, [this, PageId]()
				{
					const auto Found = Pages.find(PageId);
					if (Found != Pages.end() && --Found->second.Streams == 0)
					{
						Found->second.bGoneSinceNextTick = true;
					}
				});
			});
	}

	void ServeCall(const httplib::Request& Request, httplib::Response& Response);
	void ServeWindowInput(const httplib::Request& Request, httplib::Response& Response);
	void ServeConsole(const httplib::Request& Request, httplib::Response& Response);
	void ServePicture(const httplib::Request& Request, httplib::Response& Response);

	/** Reads the open windows again and sends their forms to every page when they changed (game thread). */
	void PublishForms()
	{
		if (!Forms.Refresh())
		{
			return;
		}
		const std::string Snapshot = ToUtf8(Forms.GetSnapshot());
		for (auto& Pair : Pages)
		{
			Pair.second.Backend->SendForms(Snapshot);
		}
	}

	/** Presses the named toolbar button of the page's panel; answers with the titles of the open windows. */
	void ServeToolbar(const httplib::Request& Request, httplib::Response& Response)
	{
		const std::string PageId = Request.matches[2];
		TSharedPtr<FJsonObject> Body;
		FString Label;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Request.body)), Body) || !Body.IsValid() || !Body->TryGetStringField(TEXT("button"), Label)
			|| !(Label == TEXT("Docs") || Label == TEXT("Keystore") || Label == TEXT("Report Bug")))
		{
			Refuse(Response, 400, "no such button");
			return;
		}
		std::string Answer;
		const bool bAnswered = RunOnGameThread<std::string>([this, PageId, Label]()
		{
			const auto Found = Pages.find(PageId);
			const TSharedPtr<SButton> Button = Found != Pages.end() ? SlateTesting::FindButtonByText(Found->second.Panel.ToSharedRef(), Label) : nullptr;
			if (!Button.IsValid())
			{
				return std::string();
			}
			Button->SimulateClick();
			PublishForms();
			std::string Titles;
			for (const TSharedRef<SWindow>& Window : FSlateApplication::Get().GetTopLevelWindows())
			{
				Titles += (Titles.empty() ? "" : ",") + JsonQuote(ToUtf8(Window->GetTitle().ToString()));
			}
			return "{\"windows\":[" + Titles + "],\"forms\":" + ToUtf8(Forms.GetSnapshot()) + "}";
		}, bStopping, Answer);
		if (!bAnswered || Answer.empty())
		{
			Refuse(Response, 404, "no such page");
			return;
		}
		Response.set_content(Answer, "application/json");
	}

	std::string Token;
	int Port = 0;
	// Connections wait for their request heads outside the threads that serve requests and streams.
	FHeadGatedHttpServer Server{StreamThreads};
	std::thread Listener;
	std::atomic<bool> bStopping{false};
	std::atomic<bool> bListenerEnded{false};
	double LastTickTime = 0.0;
	double NextBeatTime = 0.0;
	TSharedPtr<FHostBrowserBackend> LastBackend;
	// Game thread.
	std::map<std::string, FPage> Pages;
	FNativeWindowForms Forms;
	// Listener threads find a page's backend here.
	std::mutex PagesMutex;
	std::map<std::string, TSharedPtr<FHostBrowserBackend>> PageBackends;
};

void FChatPageServerImpl::ServeCall(const httplib::Request& Request, httplib::Response& Response)
{
	const TSharedPtr<FHostBrowserBackend> Backend = FindBackend(Request.matches[2]);
	if (!Backend.IsValid())
	{
		Refuse(Response, 404, "no such page");
		return;
	}
	TSharedPtr<FJsonObject> Body;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	FString Name;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Request.body)), Body) || !Body.IsValid()
		|| !Body->TryGetStringField(TEXT("name"), Name) || !Body->TryGetArrayField(TEXT("args"), Values))
	{
		Refuse(Response, 400, "a call is {name, args}");
		return;
	}
	TArray<FString> Args;
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(TArray<TSharedPtr<FJsonValue>>{Value}, Writer);
		Args.Add(Text.Mid(1, Text.Len() - 2));
	}
	struct FAnswer
	{
		bool bOk = false;
		FString Result;
	};
	FAnswer Answer;
	const bool bAnswered = RunOnGameThread<FAnswer>([Backend, Name, Args]()
	{
		FAnswer Out;
		Out.bOk = Backend->Call(Name, Args, Out.Result);
		return Out;
	}, bStopping, Answer);
	if (!bAnswered || !Answer.bOk)
	{
		Refuse(Response, 400, "call refused");
		return;
	}
	Response.set_header("Cache-Control", "no-store");
	Response.set_content("{\"result\":" + (Answer.Result.IsEmpty() ? std::string("null") : ToUtf8(Answer.Result)) + "}", "application/json");
}

/** A picture the page attaches: stored on this listener thread, so its bytes never reach the game thread. */
void FChatPageServerImpl::ServePicture(const httplib::Request& Request, httplib::Response& Response)
{
	if (!FindBackend(Request.matches[2]).IsValid())
	{
		Refuse(Response, 404, "no such page");
		return;
	}
	FString Name;
	FString Error;
	if (!SorvanixServer::StoreClipboardImage(reinterpret_cast<const uint8*>(Request.body.data()), static_cast<int64>(Request.body.size()), Name, Error))
	{
		Response.status = 400;
		Response.set_content("{\"error\":" + JsonQuote(ToUtf8(Error)) + "}", "application/json");
		return;
	}
	Response.set_header("Cache-Control", "no-store");
	Response.set_content("{\"name\":" + JsonQuote(ToUtf8(Name)) + ",\"media_type\":" + JsonQuote(ToUtf8(SorvanixServer::GetClipboardImageContentType(Name))) + "}", "application/json");
}

/** One console message of a page: its panel's backend raises it, and the panel logs it. */
void FChatPageServerImpl::ServeConsole(const httplib::Request& Request, httplib::Response& Response)
{
	const TSharedPtr<FHostBrowserBackend> Backend = FindBackend(Request.matches[2]);
	TSharedPtr<FJsonObject> Body;
	if (!Backend.IsValid() || !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Request.body)), Body) || !Body.IsValid())
	{
		Refuse(Response, 400, "a console message is {level, message, source, line}");
		return;
	}
	const FString Level = Body->GetStringField(TEXT("level"));
	const EWebBrowserConsoleLogSeverity Severity = Level == TEXT("error") ? EWebBrowserConsoleLogSeverity::Error
		: Level == TEXT("warn")                                        ? EWebBrowserConsoleLogSeverity::Warning
		: Level == TEXT("debug")                                       ? EWebBrowserConsoleLogSeverity::Debug
		: Level == TEXT("info")                                        ? EWebBrowserConsoleLogSeverity::Info
																	   : EWebBrowserConsoleLogSeverity::Default;
	const FString Message = Body->GetStringField(TEXT("message"));
	const FString Source = Body->GetStringField(TEXT("source"));
	const int32 Line = static_cast<int32>(Body->GetNumberField(TEXT("line")));
	bool bDone = false;
	RunOnGameThread<bool>([Backend, Message, Source, Line, Severity]()
	{
		Backend->ReportConsole(Message, Source, Line, Severity);
		return true;
	}, bStopping, bDone);
	Response.set_content("{}", "application/json");
}

/** One input of a page on a native window's widget; answers with the forms as they are afterwards. */
void FChatPageServerImpl::ServeWindowInput(const httplib::Request& Request, httplib::Response& Response)
{
	const std::string PageId = Request.matches[2];
	TSharedPtr<FJsonObject> Input;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Request.body)), Input) || !Input.IsValid())
	{
		Refuse(Response, 400, "an input is a JSON object");
		return;
	}
	struct FAnswer
	{
		int Status = 200;
		std::string Body;
	};
	FAnswer Answer;
	const bool bAnswered = RunOnGameThread<FAnswer>([this, PageId, Input]()
	{
		FAnswer Out;
		FString Error;
		if (Pages.find(PageId) == Pages.end())
		{
			Out.Status = 404;
			Error = TEXT("no such page");
		}
		else if (!Forms.Apply(*Input, Error))
		{
			Out.Status = 400;
		}
		PublishForms();
		Out.Body = Out.Status == 200 ? "{\"forms\":" + ToUtf8(Forms.GetSnapshot()) + "}" : "{\"error\":" + JsonQuote(ToUtf8(Error)) + "}";
		return Out;
	}, bStopping, Answer);
	if (!bAnswered)
	{
		Refuse(Response, 503, "stopping");
		return;
	}
	Response.status = Answer.Status;
	Response.set_header("Cache-Control", "no-store");
	Response.set_content(Answer.Body, "application/json");
}

FChatPageServer::FChatPageServer()
	: Impl(std::make_unique<FChatPageServerImpl>())
{
}

FChatPageServer::~FChatPageServer() = default;

bool FChatPageServer::Start()
{
	return Impl->Start();
}

void FChatPageServer::Stop()
{
	Impl->Stop();
}

FString FChatPageServer::GetAddress() const
{
	return Impl->GetAddress();
}

void FChatPageServer::Tick(float DeltaTime, double Now)
{
	Impl->Tick(DeltaTime, Now);
}

int32 FChatPageServer::NumPages() const
{
	return Impl->NumPages();
}

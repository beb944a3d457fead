#include "Shell/SorvanixServer.h"

#include "Async/Async.h"
#include "Misc/Base64.h"
#include "Shell/SorvanixPictures.h"
#include "Misc/Guid.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformMisc.h"
#include "HttpServerModule.h"
#include "HttpServerResponse.h"
#include "Misc/CString.h"
#include "Misc/Char.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Shell/SorvanixProjectFile.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Shell/SorvanixServerAuth.h"
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixWorkQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
	/** Bodies above this many bytes are refused before any handler parses them. */
	constexpr int32 MaxBodyBytes = 1048576;

	/** The one route without the body cap. */
	const TCHAR* const ImageRoutePath = TEXT("/api/v1/image");

	void RefuseBodyTooLarge(const FHttpResultCallback& OnComplete)
	{
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::RequestTooLarge, TEXT("body_too_large"),
			TEXT("Request body exceeds 1 MiB cap")));
	}

	/** The body length the head announces; 0 when it announces none (the listener has refused a length that is no number). */
	uint64 AnnouncedBodyBytes(const FHttpServerRequest& Head)
	{
		const TArray<FString>* Lengths = Head.Headers.Find(TEXT("Content-Length"));
		return Lengths && !Lengths->IsEmpty() ? FCString::Strtoui64(*(*Lengths)[0], nullptr, 10) : 0;
	}

	/**
	 * Judges a request from its head, before the listener reads its body: the request check, then
	 * the body cap against the announced length. A client without the token, or one announcing an
	 * oversized body, so costs neither a read of its body nor a wait for it.
	 */
	bool RefuseFromHead(const FHttpServerRequest& Head, const FHttpResultCallback& OnComplete)
	{
		if (!SorvanixServerAuth::CheckRequest(Head, OnComplete))
		{
			return true;
		}
		static const FHttpPath ImageRoute(ImageRoutePath);
		if (AnnouncedBodyBytes(Head) > static_cast<uint64>(MaxBodyBytes) && !(Head.RelativePath == ImageRoute))
		{
			RefuseBodyTooLarge(OnComplete);
			return true;
		}
		return false;
	}

	/** Replies handed off to be scrubbed and not yet passed on; the server's stop sleeps until none is left. */
	class FRepliesScrubbing
	{
	public:
		void Add()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			++Num;
		}

		void Done()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			if (--Num == 0)
			{
				NoneLeft.notify_all();
			}
		}

		/** Sleeps until every reply handed off has been passed on, or MaxSeconds have passed. */
		void WaitForNone(double MaxSeconds)
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			NoneLeft.wait_for(Lock, std::chrono::duration<double>(MaxSeconds), [this]() { return Num == 0; });
		}

		int32 GetNum()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return Num;
		}

	private:
		std::mutex Mutex;
		std::condition_variable NoneLeft;
		int32 Num = 0;
	};

	FRepliesScrubbing RepliesScrubbing;

	/**
	 * Replies up to this size (a status, a tool's answer) are scrubbed by the task workers, so that
	 * they never queue behind the pool's long work: conversations being read and large replies
	 * being scrubbed.
	 */
	constexpr int32 MaxQuickScrubBytes = 256 * 1024;

	/** How long the server's stop waits for replies being scrubbed. */
	constexpr double MaxScrubWaitSeconds = 10.0;

	/** A pasted picture's bytes are no text: read as one they would come out garbled. */
	bool IsPicture(const FHttpServerResponse& Response)
	{
		const TArray<FString>* Types = Response.Headers.Find(TEXT("Content-Type"));
		return Types != nullptr && !Types->IsEmpty() && (*Types)[0].StartsWith(TEXT("image/"), ESearchCase::IgnoreCase);
	}

	/**
	 * The callback every reply of the local API leaves through, and the one place it is scrubbed. A
	 * tool may read a key out of a file or an asset's text, or echo it in an error; the local program
	 * asking is no place for it, any more than a log or the model is. Keys are the live ones (set in
	 * the settings since start too) and every one remembered. The handler answers on the game thread;
	 * the body is scrubbed on a pool thread, which then hands it to the server, so that a reply of
	 * many megabytes costs the editor nothing but its making.
	 */
	FHttpResultCallback ScrubbingServiceKeys(const FHttpResultCallback& OnComplete, TArray<FString> Keys)
	{
		return [OnComplete, Keys = MoveTemp(Keys)](TUniquePtr<FHttpServerResponse>&& Response)
		{
			if (!Response.IsValid() || IsPicture(*Response))
			{
				OnComplete(MoveTemp(Response));
				return;
			}
			const EAsyncExecution Where = Response->Body.Num() <= MaxQuickScrubBytes ? EAsyncExecution::TaskGraph : EAsyncExecution::ThreadPool;
			TSharedRef<TUniquePtr<FHttpServerResponse>> Reply = MakeShared<TUniquePtr<FHttpServerResponse>>(MoveTemp(Response));
			RepliesScrubbing.Add();
			Async(Where, [OnComplete, Keys, Reply]()
			{
				SorvanixScrubSinks::Body((*Reply)->Body, Keys);
				OnComplete(MoveTemp(*Reply));
				RepliesScrubbing.Done();
			});
		};
	}

	struct FToolRoute
	{
		EHttpServerRequestVerbs Verb;
		const TCHAR* Path;
		FSorvanixModule::FToolHandler Handler;
	};

	/** A NUL would end the file path early ("secret.txt%00.png" opens secret.txt), and no pasted image is named with control characters. */
	bool HasControlCharacter(const FString& Name)
	{
		for (const TCHAR Char : Name)
		{
			if (FChar::IsControl(Char))
			{
				return true;
			}
		}
		return false;
	}

	/** The guarded routes, bound in this order; each tool's handler adds its row when it lands. */
	const TArray<FToolRoute>& GetToolRoutes()
	{
		static const TArray<FToolRoute> Routes = {
			{EHttpServerRequestVerbs::VERB_GET, TEXT("/api/v1/status"), &FSorvanixModule::HandleStatus},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/export_t3d"), &FSorvanixModule::HandleExportT3D},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/inject_t3d"), &FSorvanixModule::HandleInjectT3D},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/compile"), &FSorvanixModule::HandleCompile},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/describe_graph"), &FSorvanixModule::HandleDescribeGraph},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/describe_material"), &FSorvanixModule::HandleDescribeMaterial},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/material_overview"), &FSorvanixModule::HandleMaterialOverview},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/compile_material"), &FSorvanixModule::HandleCompileMaterial},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/create_material_expression"), &FSorvanixModule::HandleCreateMaterialExpression},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/edit_material"), &FSorvanixModule::HandleEditMaterial},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/create_material_instance"), &FSorvanixModule::HandleCreateMaterialInstance},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/set_material_instance_parameter"), &FSorvanixModule::HandleSetMaterialInstanceParameter},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/manage_material"), &FSorvanixModule::HandleManageMaterial},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/describe_widget"), &FSorvanixModule::HandleDescribeWidget},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/widget_overview"), &FSorvanixModule::HandleWidgetOverview},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/edit_widget"), &FSorvanixModule::HandleEditWidget},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/edit_graph"), &FSorvanixModule::HandleEditGraph},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/layout_graph"), &FSorvanixModule::HandleLayoutGraph},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/search_assets"), &FSorvanixModule::HandleSearchAssets},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/get_references"), &FSorvanixModule::HandleGetReferences},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/inspect_class"), &FSorvanixModule::HandleInspectClass},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/create_asset"), &FSorvanixModule::HandleCreateAsset},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/manage_asset"), &FSorvanixModule::HandleManageAsset},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/search_nodes"), &FSorvanixModule::HandleSearchNodes},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/insert_node"), &FSorvanixModule::HandleInsertNode},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/manage_blueprint"), &FSorvanixModule::HandleManageBlueprint},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/manage_components"), &FSorvanixModule::HandleManageComponents},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/manage_animation"), &FSorvanixModule::HandleManageAnimation},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/manage_state_machine"), &FSorvanixModule::HandleManageStateMachine},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/read_source"), &FSorvanixModule::HandleReadSource},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/read_logs"), &FSorvanixModule::HandleReadLogs},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/agent/run"), &FSorvanixModule::HandleAgentRun},
			{EHttpServerRequestVerbs::VERB_POST, TEXT("/api/v1/agent/answer"), &FSorvanixModule::HandleAgentAnswer},
			{EHttpServerRequestVerbs::VERB_GET, TEXT("/api/v1/agent/session"), &FSorvanixModule::HandleGetSession},
		};
		return Routes;
	}
}

/** The tool routes; the agent's own routes carry a conversation (free text), not tool arguments. */
static bool IsToolHandler(FSorvanixModule::FToolHandler Handler)
{
	return Handler != &FSorvanixModule::HandleAgentRun && Handler != &FSorvanixModule::HandleAgentAnswer && Handler != &FSorvanixModule::HandleGetSession;
}

FHttpRequestHandler MakeGuardedRoute(FSorvanixModule* Module, FSorvanixModule::FToolHandler Handler)
{
	return FHttpRequestHandler::CreateLambda(
		[Module, Handler](const FHttpServerRequest& Request, const FHttpResultCallback& Reply)
		{
			const FHttpResultCallback OnComplete = ScrubbingServiceKeys(Reply, Module->AgentConfig.ServiceKeys());
			if (!SorvanixServerAuth::CheckRequest(Request, OnComplete))
			{
				return true;
			}
			if (Request.Body.Num() > MaxBodyBytes)
			{
				RefuseBodyTooLarge(OnComplete);
				return true;
			}
			if (IsToolHandler(Handler) && FSorvanixModule::RefuseNamesWithControlCharacters(Request, OnComplete))
			{
				return true;
			}
			if (Handler == &FSorvanixModule::HandleStatus || !IsToolHandler(Handler) || !SorvanixWorkQueue::IsBusy())
			{
				// Status keeps answering while a job runs in slices; the agent's own routes touch no asset,
				// and the tools an agent run calls wait their turn on their own.
				return (Module->*Handler)(Request, OnComplete);
			}
			// A tool request waits for a job running in slices: it would see or change its half-done state.
			SorvanixWorkQueue::RunWhenIdle([Module, Handler, Request, OnComplete]() { (Module->*Handler)(Request, OnComplete); });
			return true;
		});
}

bool ServeClipboardImage(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (!SorvanixServerAuth::CheckRequest(Request, OnComplete))
	{
		return true;
	}
	const FString* Found = Request.QueryParams.Find(TEXT("f"));
	const FString Name = Found ? *Found : FString();
	if (Name.IsEmpty())
	{
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::NotFound, TEXT("image_not_found"), TEXT("No picture was named")));
		return true;
	}
	const TCHAR* ContentType = SorvanixServer::GetClipboardImageContentType(Name);
	if (ContentType == nullptr)
	{
		// Shown as written: a NUL or line break in it would cut or forge the message.
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Forbidden, TEXT("image_refused"),
			FString::Printf(TEXT("'%s' is no picture name of the clipboard folder"), *SorvanixUtils::EscapeControlCharacters(Name))));
		return true;
	}
	// The name is bare, but the file may be a link or a FIFO planted in the folder, or the folder a
	// link: only the module's own regular file, reached through real folders, is served.
	const FString Folder = SorvanixServer::GetClipboardDir();
	TArray<uint8> Bytes;
	FSafeFileStatus Status;
	if (SorvanixProjectFile::LoadOwnBytes(Folder / Name, SorvanixServer::MaxClipboardImageBytes, Bytes, &Status))
	{
		// Served with its pixels only, whoever put it there.
		TArray<uint8> Stripped;
		FString MediaType;
		FString Problem;
		if (!SorvanixPictures::StripMetadata(Bytes, Stripped, MediaType, Problem))
		{
			OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Forbidden, TEXT("image_refused"), FString::Printf(TEXT("%s cannot be read: %s"), *Name, *Problem)));
			return true;
		}
		OnComplete(FHttpServerResponse::Create(MoveTemp(Stripped), ContentType));
		return true;
	}
	switch (Status.Error)
	{
	case ESafeFileError::Missing:
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::NotFound, TEXT("image_not_found"), FString::Printf(TEXT("No picture named %s"), *Name)));
		break;
	case ESafeFileError::TooLarge:
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::RequestTooLarge, TEXT("image_too_large"),
			FString::Printf(TEXT("%s is %s"), *Name, *Status.Describe())));
		break;
	case ESafeFileError::NotRegular:
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Forbidden, TEXT("not_regular_file"),
			FString::Printf(TEXT("%s is %s"), *Name, *Status.Describe())));
		break;
	default:
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Forbidden, TEXT("image_refused"), FString::Printf(TEXT("%s is %s"), *Name, *Status.Describe())));
		break;
	}
	return true;
}

namespace SorvanixServer
{
	int32 NumRepliesScrubbingForTesting()
	{
		return RepliesScrubbing.GetNum();
	}

	FString GetClipboardDir()
	{
		return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("clipboard");
	}

	const TCHAR* GetClipboardImageContentType(const FString& Name)
	{
		if (Name.IsEmpty() || Name.Contains(TEXT("..")) || Name.Contains(TEXT("/")) || Name.Contains(TEXT("\\")) ||
			Name.Contains(TEXT(":")) || Name.StartsWith(TEXT(".")) || HasControlCharacter(Name))
		{
			return nullptr;
		}
		if (Name.EndsWith(TEXT(".png"), ESearchCase::IgnoreCase))
		{
			return TEXT("image/png");
		}
		if (Name.EndsWith(TEXT(".jpg"), ESearchCase::IgnoreCase) || Name.EndsWith(TEXT(".jpeg"), ESearchCase::IgnoreCase))
		{
			return TEXT("image/jpeg");
		}
		return nullptr;
	}

	bool StoreClipboardImage(const uint8* Data, int64 Size, FString& OutName, FString& OutError)
	{
		if (SorvanixPictures::MediaTypeOf(Data, Size) == nullptr)
		{
			OutError = TEXT("Only PNG and JPEG pictures can be attached.");
			return false;
		}
		if (Size > MaxClipboardImageBytes)
		{
			OutError = FString::Printf(TEXT("The picture is %.1f MB; the largest that can be attached is %d MB."), double(Size) / (1024.0 * 1024.0), int32(MaxClipboardImageBytes / (1024 * 1024)));
			return false;
		}
		// Kept with its pixels only: what else a picture holds (texts, camera and editing data) is no one's to send.
		TArray<uint8> Stripped;
		FString MediaType;
		FString Problem;
		if (!SorvanixPictures::StripMetadata(TArray<uint8>(Data, static_cast<int32>(Size)), Stripped, MediaType, Problem))
		{
			OutError = FString::Printf(TEXT("The picture cannot be read (%s), so it is not attached."), *Problem);
			return false;
		}
		const TCHAR* Extension = MediaType == TEXT("image/png") ? TEXT(".png") : TEXT(".jpg");
		const FString Folder = FPaths::ConvertRelativePathToFull(GetClipboardDir());
		SafeFile::FWriteOptions Options;
		Options.Root = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
		Options.Mode = 0600;
		const FString Name = TEXT("pasted-") + FGuid::NewGuid().ToString(EGuidFormats::Digits).ToLower() + Extension;
		FSafeFileStatus Status;
		if (!SafeFile::MakeDirectories(Folder, Options.Root, 0700, nullptr, &Status) || !SafeFile::SaveFile(Folder / Name, Stripped.GetData(), Stripped.Num(), &Status, Options))
		{
			OutError = TEXT("The picture could not be stored: ") + Status.Describe();
			return false;
		}
		OutName = Name;
		return true;
	}

	bool ReadClipboardImageBase64(const FString& Name, FString& OutMediaType, FString& OutBase64, FString& OutError)
	{
		const TCHAR* ContentType = GetClipboardImageContentType(Name);
		if (ContentType == nullptr)
		{
			OutError = TEXT("not the name of a pasted picture");
			return false;
		}
		const FString Folder = GetClipboardDir();
		TArray<uint8> Bytes;
		FSafeFileStatus Status;
		if (!SafeFile::LoadFileToArray(Bytes, Folder / Name, MaxClipboardImageBytes, &Status, Folder))
		{
			OutError = Status.Describe();
			return false;
		}
		TArray<uint8> Stripped;
		if (!SorvanixPictures::StripMetadata(Bytes, Stripped, OutMediaType, OutError))
		{
			return false;
		}
		OutBase64 = FBase64::Encode(Stripped);
		return true;
	}
}

TOptional<int32> FSorvanixModule::ParsePortOverride(const FString& Value)
{
	const int32 Port = FCString::Atoi(*Value);
	if (Port >= 1 && Port <= 65535)
	{
		return TOptional<int32>(Port);
	}
	return TOptional<int32>();
}

void FSorvanixModule::StartHttpServer()
{
	if (bServerRunning)
	{
		return;
	}

	const FString PortText = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_PORT"));
	if (!PortText.IsEmpty())
	{
		const TOptional<int32> Port = ParsePortOverride(PortText);
		if (Port.IsSet())
		{
			HttpPort = Port.GetValue();
			UE_LOG(LogSorvanix, Log, TEXT("HTTP port overridden via SORVANIX_PORT=%d"), HttpPort);
		}
		else
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Ignoring invalid SORVANIX_PORT='%s' \u2014 using default %d"), *PortText, HttpPort);
		}
	}

	HttpRouter = FHttpServerModule::Get().GetHttpRouter(static_cast<uint32>(HttpPort), true);
	if (!HttpRouter.IsValid())
	{
		UE_LOG(LogSorvanix, Error, TEXT("Failed to start HTTP server on port %d"), HttpPort);
		return;
	}

	for (const FToolRoute& Route : GetToolRoutes())
	{
		RouteHandles.Add(HttpRouter->BindRoute(FHttpPath(Route.Path), Route.Verb, MakeGuardedRoute(this, Route.Handler)));
	}
	RouteHandles.Add(HttpRouter->BindRoute(FHttpPath(ImageRoutePath), EHttpServerRequestVerbs::VERB_GET,
		FHttpRequestHandler::CreateLambda([this](const FHttpServerRequest& Request, const FHttpResultCallback& Reply)
		{
			return ServeClipboardImage(Request, ScrubbingServiceKeys(Reply, AgentConfig.ServiceKeys()));
		})));
	// The guards check again on the game thread; this refuses before a body is read or waited for.
	HeadCheckHandle = HttpRouter->RegisterRequestPreprocessor(FHttpRequestHandler::CreateStatic(&RefuseFromHead));

	FHttpServerModule::Get().StartAllListeners();
	bServerRunning = true;
	UE_LOG(LogSorvanix, Log, TEXT("Sorvan HTTP server started on port %d"), HttpPort);
}

void FSorvanixModule::StopHttpServer()
{
	if (!bServerRunning)
	{
		return;
	}
	// Answers the routes gave (the agent run's at shut-down among them) go out before the listener
	// stops, rather than its own refusal in their place; a scrub is short, and waited for a bounded time.
	RepliesScrubbing.WaitForNone(MaxScrubWaitSeconds);
	if (HttpRouter.IsValid())
	{
		for (const FHttpRouteHandle& Handle : RouteHandles)
		{
			HttpRouter->UnbindRoute(Handle);
		}
		RouteHandles.Empty();
		HttpRouter->UnregisterRequestPreprocessor(HeadCheckHandle);
		HeadCheckHandle.Reset();
	}
	// Only our own port: other editor features may run listeners of their own.
	if (FHttpServerModule::IsAvailable())
	{
		FHttpServerModule::Get().StopListener(static_cast<uint32>(HttpPort));
	}
	HttpRouter.Reset();
	bServerRunning = false;
	UE_LOG(LogSorvanix, Log, TEXT("Sorvan HTTP server stopped"));
}

bool FSorvanixModule::HandleStatus(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	(void)Request;
	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("status"), TEXT("running"));
	Data->SetStringField(TEXT("version"), SorvanixServer::PluginVersion);
	Data->SetNumberField(TEXT("port"), HttpPort);
	// A client that got the token another way learns why the token file does not hold it.
	if (!SorvanixServerAuth::GetTokenFileProblem().IsEmpty())
	{
		Data->SetStringField(TEXT("token_file_error"), SorvanixServerAuth::GetTokenFileProblem());
	}
	SendSuccess(OnComplete, Data);
	return true;
}

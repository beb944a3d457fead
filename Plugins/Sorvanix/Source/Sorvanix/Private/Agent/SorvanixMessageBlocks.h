#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

/** Builders of the conversation's messages and content blocks, shared by the run, its upkeep and replay. */
namespace SorvanixMessageBlocks
{
	/** {"type":"text","text":Text} */
	TSharedPtr<FJsonValue> MakeTextBlock(const FString& Text);

	/** {"type":"image","source":{"type":"base64","media_type":MediaType,"data":Data}} */
	TSharedPtr<FJsonValue> MakeImageBlock(const FString& MediaType, const FString& Data);

	/** {"role":Role,"content":Blocks} */
	TSharedPtr<FJsonValue> MakeMessage(const FString& Role, TArray<TSharedPtr<FJsonValue>> Blocks);

	/** {"role":Role,"content":Text}: the plain string form. */
	TSharedPtr<FJsonValue> MakeTextMessage(const FString& Role, const FString& Text);
}
